#include <QApplication>

// The voice chat engine. It is started by the client for one conversation and
// ends its own process when that conversation is closed.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QEVQEVVC"));
    return 0;
}

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORN Qevarin"));

    QMainWindow window;
    window.show();
    return QApplication::exec();
}

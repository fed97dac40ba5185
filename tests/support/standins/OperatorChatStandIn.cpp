// Stands in for the outside server voice chat program under a name that
// exists only in the tests. It owns the bus name given in QEV_STANDIN_SERVICE,
// writes each call it gets as one line to the file named by QEV_STANDIN_LOG,
// and raises an event when the test calls Raise with the event's name; LeaveBus
// gives up its bus name and leaves it running without a word. Closed,
// it reports its unloading and ends, as the real program does. Started with
// QEV_STANDIN_STALL set to "StartLocal", it reports its load and then hangs in
// that call for longer than the client waits, as a program that fails
// half-way would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <QFile>
#include <QObject>
#include <QTimer>

namespace {

void note(const QString& line)
{
    QFile log(qEnvironmentVariable("QEV_STANDIN_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

class OperatorChat : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vorn.Qevarin.Vantrel")
    Q_PROPERTY(QString UseIP READ UseIP WRITE setUseIP)
public:
    QString UseIP() const { return useIP_; }
    void setUseIP(const QString& address)
    {
        useIP_ = address;
        note(QStringLiteral("UseIP ") + address);
    }

public Q_SLOTS:
    void StartLocal(const QString& address)
    {
        note(QStringLiteral("StartLocal ") + address);
        if (qEnvironmentVariable("QEV_STANDIN_STALL") == QStringLiteral("StartLocal")) {
            Q_EMIT SuccessfulLoad();
            QThread::sleep(5);
            return;
        }
        QTimer::singleShot(0, this, [this] { Q_EMIT SuccessfulLoad(); });
    }
    void CloseVC()
    {
        note(QStringLiteral("CloseVC"));
        QTimer::singleShot(100, this, [this] {
            Q_EMIT ZVCUnloaded();
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        });
    }
    void SetRemoteTx() { note(QStringLiteral("SetRemoteTx")); }
    void SetRemoteRx() { note(QStringLiteral("SetRemoteRx")); }
    // Test only: raises the named event.
    void Raise(const QString& event)
    {
        if (event == QStringLiteral("SendSSTXing"))
            Q_EMIT SendSSTXing();
        else if (event == QStringLiteral("SendSSRXing"))
            Q_EMIT SendSSRXing();
        else if (event == QStringLiteral("ZVCUnloaded"))
            Q_EMIT ZVCUnloaded();
    }
    // Test only: gives up the bus name, with no report, and keeps running.
    void LeaveBus() { QDBusConnection::sessionBus().unregisterService(qEnvironmentVariable("QEV_STANDIN_SERVICE")); }

Q_SIGNALS:
    void SuccessfulLoad();
    void ZVCUnloaded();
    void SendSSTXing();
    void SendSSRXing();

private:
    QString useIP_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OperatorChat chat;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Vantrel"), &chat,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(qEnvironmentVariable("QEV_STANDIN_SERVICE")))
        return 1;
    note(QStringLiteral("started"));
    return app.exec();
}

#include "OperatorChatStandIn.moc"

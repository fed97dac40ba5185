// Stands in for the station voice chat engine under a name that exists only
// in the tests. It owns the bus name given in QEV_STANDIN_SERVICE, writes each
// call it gets as one line to the file named by QEV_STANDIN_LOG, and raises
// the engine's events where the engine does: receive mode and its load inside
// a start; on CloseZVC its unloading, after which it ends. With
// QEV_STANDIN_ARRIVE_MS set it takes that long to come onto the bus, as an
// engine does on a loaded machine. With QEV_STANDIN_STALL set to "StartListen"
// or "StartConnect" it hangs in that call for longer than the client waits, as
// an engine that fails after its load report would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace {

void note(const QString& line)
{
    QFile log(qEnvironmentVariable("QEV_STANDIN_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

class StationEngine : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vorn.Qevarin.ZVC_Cls")
    Q_PROPERTY(QString UseIP READ UseIP WRITE setUseIP)
public:
    QString UseIP() const { return useIP_; }
    void setUseIP(const QString& address)
    {
        useIP_ = address;
        note(QStringLiteral("UseIP ") + address);
    }

public Q_SLOTS:
    void StartQEVtoQEV(const QString& address, const QString& name)
    {
        note(QStringLiteral("StartQEVtoQEV ") + address + u' ' + name);
        // Raised inside the call, as the engine does: the client has them
        // before the call's answer.
        Q_EMIT SendSSRXing();
        Q_EMIT SuccessfulLoad();
    }
    void StartListen() { role(QStringLiteral("StartListen")); }
    void StartConnect() { role(QStringLiteral("StartConnect")); }
    void SetRx() { note(QStringLiteral("SetRx")); }
    void SetTx() { note(QStringLiteral("SetTx")); }
    void ChangePort(int port) { note(QStringLiteral("ChangePort ") + QString::number(port)); }
    void CloseZVC()
    {
        note(QStringLiteral("CloseZVC"));
        QTimer::singleShot(100, this, [this] {
            Q_EMIT ZVCUnloaded();
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        });
    }

Q_SIGNALS:
    void SuccessfulLoad();
    void ZVCUnloaded();
    void SendSSTXing();
    void SendSSRXing();
    void PortChange(int NewPort);

private:
    static void role(const QString& member)
    {
        note(member);
        if (qEnvironmentVariable("QEV_STANDIN_STALL") == member)
            QThread::sleep(3);
    }

    QString useIP_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StationEngine engine;
    const auto arrive = [&engine] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerObject(QStringLiteral("/ZVC_Cls"), &engine,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties)
            || !bus.registerService(qEnvironmentVariable("QEV_STANDIN_SERVICE"))) {
            QCoreApplication::exit(1);
            return;
        }
        note(QStringLiteral("started"));
    };
    QTimer::singleShot(qEnvironmentVariableIntValue("QEV_STANDIN_ARRIVE_MS"), &app, arrive);
    return app.exec();
}

#include "StationEngineStandIn.moc"

#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>

namespace qev {

class ReplyFirstBoxes;
class ZVC_Cls;

// The class's members on the session bus, in the order of its interface:
// methods, then the properties, then the six events as signals. Every call is
// answered before any message box it causes opens.
class ZVC_ClsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vorn.Qevarin.ZVC_Cls")
    // Kil was write-only; on the bus it also reads the close flag.
    Q_PROPERTY(bool Kil READ Kil WRITE setKil)
    Q_PROPERTY(QString UseIP READ UseIP WRITE setUseIP)
    Q_PROPERTY(QString FarEndUser READ FarEndUser)
    Q_PROPERTY(QString ZVC_Version READ ZVC_Version)
    Q_PROPERTY(bool iDie READ iDie)
public:
    ZVC_ClsAdaptor(ZVC_Cls& cls, ReplyFirstBoxes& boxes);

    bool Kil() const;
    void setKil(bool value);
    QString UseIP() const;
    void setUseIP(const QString& address);
    QString FarEndUser() const;
    QString ZVC_Version() const;
    bool iDie() const;

public Q_SLOTS:
    void Class_Initialize();
    void StartItUp(const QString& IPtoUse, const QString& FEUser, const QDBusMessage& call);
    void StartQEVtoQEV(const QString& IPtoUse, const QString& uName, const QDBusMessage& call);
    void StartListen();
    void StartConnect();
    void SendSuccessfulConnect();
    void ChangePort(int mPORT);
    void SendSuccessfulLoad();
    void SendUnloadNotice();
    void CloseZVC();
    void SetRx();
    void SetTx();
    void RaiseEventSSTx();
    void RaiseEventSSRx();
    void AdvseNewPort(int P);

Q_SIGNALS:
    void SuccessfulConnect();
    void SuccessfulLoad();
    void ZVCUnloaded();
    void SendSSTXing();
    void SendSSRXing();
    void PortChange(int NewPort);

private:
    void failStart(const QDBusMessage& call);

    ZVC_Cls& cls_;
    ReplyFirstBoxes& boxes_;
};

} // namespace qev

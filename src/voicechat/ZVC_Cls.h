#pragma once

#include "voicechat/EngineInterfaces.h"

#include <QObject>
#include <QString>

namespace qev {

class VoiceEngine;
class ZVC_Form;

// The engine's one public class, driven by the client over the session bus.
// It holds the close flag, the far end's name and the peer's address, and
// hands everything else to the engine window; the window raises the class's
// events through it.
class ZVC_Cls : public QObject, public EngineClass {
    Q_OBJECT
public:
    static inline const QString kVersion = QStringLiteral("1.01");

    ZVC_Cls(VoiceEngine& engine, ZVC_Form& form, QObject* parent = nullptr);

    void Class_Initialize();
    // False when the window could not be loaded.
    bool StartItUp(const QString& IPtoUse, const QString& FEUser);
    bool StartQEVtoQEV(const QString& IPtoUse, const QString& uName);
    void StartListen();
    void StartConnect();
    void setKil(bool value) override { closeFlag_ = value; }
    void setUseIP(const QString& address) { useIP_ = address; }
    QString UseIP() const override { return useIP_; }
    QString FarEndUser() const { return farEndUser_; }
    QString ZVC_Version() const { return kVersion; }
    bool iDie() const override { return closeFlag_; }
    void SendSuccessfulConnect();
    void ChangePort(int mPORT);
    void SendSuccessfulLoad() override;
    void SendUnloadNotice() override;
    void CloseZVC();
    void SetRx();
    void SetTx();
    void RaiseEventSSTx() override;
    void RaiseEventSSRx() override;
    void AdvseNewPort(int P) override;

Q_SIGNALS:
    void SuccessfulConnect();
    void SuccessfulLoad();
    void ZVCUnloaded();
    void SendSSTXing();
    void SendSSRXing();
    void PortChange(int NewPort);

private:
    VoiceEngine& engine_;
    ZVC_Form& form_;
    bool closeFlag_ = false;
    QString farEndUser_;
    QString useIP_;
};

} // namespace qev

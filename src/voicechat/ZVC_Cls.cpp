/*
 * Passes the client's calls on to the voice engine and turns the engine's callbacks into Qt
 * signals. Both starts record the far end's name, load the window, show the form on top, and then
 * start the engine with this object as its class. The close flag set here is read back by the
 * engine through iDie.
 */
#include "voicechat/ZVC_Cls.h"

#include "voicechat/VoiceEngine.h"
#include "voicechat/ZVC_Form.h"

namespace qev {

ZVC_Cls::ZVC_Cls(VoiceEngine& engine, ZVC_Form& form, QObject* parent)
    : QObject(parent), engine_(engine), form_(form)
{
    // Raised before anyone can listen; no client relies on it.
    Class_Initialize();
}

void ZVC_Cls::Class_Initialize()
{
    Q_EMIT SuccessfulLoad();
}

bool ZVC_Cls::StartItUp(const QString& IPtoUse, const QString& FEUser)
{
    farEndUser_ = FEUser;
    // Loading first keeps the form hidden when a pipe cannot be made. The engine's own start then
    // loads again, which returns at once.
    if (!engine_.load())
        return false;
    form_.showOnTop();
    return engine_.EngineStart(this, IPtoUse);
}

bool ZVC_Cls::StartQEVtoQEV(const QString& IPtoUse, const QString& uName)
{
    farEndUser_ = uName;
    if (!engine_.load())
        return false;
    form_.showOnTop();
    return engine_.EngineStartNamed(this, IPtoUse, uName);
}

void ZVC_Cls::StartListen()
{
    engine_.StartListening();
}

void ZVC_Cls::StartConnect()
{
    engine_.StartConnecting();
}

void ZVC_Cls::SendSuccessfulConnect()
{
    Q_EMIT SuccessfulConnect();
}

void ZVC_Cls::ChangePort(int mPORT)
{
    engine_.ChangeThePort(mPORT);
}

void ZVC_Cls::SendSuccessfulLoad()
{
    Q_EMIT SuccessfulLoad();
}

void ZVC_Cls::SendUnloadNotice()
{
    Q_EMIT ZVCUnloaded();
}

void ZVC_Cls::CloseZVC()
{
    engine_.CloseZVC();
    closeFlag_ = true;
}

void ZVC_Cls::SetRx()
{
    engine_.SetRx();
}

void ZVC_Cls::SetTx()
{
    engine_.SetTx();
}

void ZVC_Cls::RaiseEventSSTx()
{
    Q_EMIT SendSSTXing();
}

void ZVC_Cls::RaiseEventSSRx()
{
    Q_EMIT SendSSRXing();
}

void ZVC_Cls::AdvseNewPort(int P)
{
    Q_EMIT PortChange(P);
}

} // namespace qev

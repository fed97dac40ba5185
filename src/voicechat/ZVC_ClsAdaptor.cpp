/*
 * Exposes a ZVC_Cls object on the D-Bus session bus. Property reads and writes pass straight to
 * the object, and every slot forwards its call inside a ReplyFirstBoxes::CallScope that lasts
 * until the slot returns. The object's signals reach the bus through automatic relaying. The two
 * start calls answer a failed start with a delayed D-Bus error instead of the normal empty reply.
 */
#include "voicechat/ZVC_ClsAdaptor.h"

#include "voicechat/EngineBus.h"
#include "voicechat/ReplyFirstBoxes.h"
#include "voicechat/ZVC_Cls.h"

#include <QDBusConnection>

namespace qev {

using namespace Qt::StringLiterals;
using Scope = ReplyFirstBoxes::CallScope;

ZVC_ClsAdaptor::ZVC_ClsAdaptor(ZVC_Cls& cls, ReplyFirstBoxes& boxes)
    : QDBusAbstractAdaptor(&cls), cls_(cls), boxes_(boxes)
{
    // Qt relays each signal of the parent ZVC_Cls whose signature matches one the adaptor
    // declares, so the six events need no forwarding code here.
    setAutoRelaySignals(true);
}

// Reading the Kil property returns the iDie flag, so Kil and iDie always read the same value.
bool ZVC_ClsAdaptor::Kil() const { return cls_.iDie(); }
void ZVC_ClsAdaptor::setKil(bool value) { cls_.setKil(value); }
QString ZVC_ClsAdaptor::UseIP() const { return cls_.UseIP(); }
void ZVC_ClsAdaptor::setUseIP(const QString& address) { cls_.setUseIP(address); }
QString ZVC_ClsAdaptor::FarEndUser() const { return cls_.FarEndUser(); }
QString ZVC_ClsAdaptor::ZVC_Version() const { return cls_.ZVC_Version(); }
bool ZVC_ClsAdaptor::iDie() const { return cls_.iDie(); }

void ZVC_ClsAdaptor::failStart(const QDBusMessage& call)
{
    // Marking the reply as delayed stops Qt D-Bus from sending its automatic empty reply when the
    // slot returns, so the error sent below is the caller's only answer.
    call.setDelayedReply(true);
    QDBusConnection::sessionBus().send(
        call.createErrorReply(engine_bus::kStartFailed, u"The voice chat window could not be loaded."_s));
}

void ZVC_ClsAdaptor::Class_Initialize()
{
    // The scope is created before the call into cls_, so everything the call does happens inside
    // it, and it ends when the slot returns.
    Scope scope(boxes_);
    cls_.Class_Initialize();
}

void ZVC_ClsAdaptor::StartItUp(const QString& IPtoUse, const QString& FEUser, const QDBusMessage& call)
{
    Scope scope(boxes_);
    // On success nothing is sent here, and Qt sends the normal empty reply after the slot returns.
    if (!cls_.StartItUp(IPtoUse, FEUser))
        failStart(call);
}

void ZVC_ClsAdaptor::StartQEVtoQEV(const QString& IPtoUse, const QString& uName, const QDBusMessage& call)
{
    Scope scope(boxes_);
    if (!cls_.StartQEVtoQEV(IPtoUse, uName))
        failStart(call);
}

void ZVC_ClsAdaptor::StartListen()
{
    Scope scope(boxes_);
    cls_.StartListen();
}

void ZVC_ClsAdaptor::StartConnect()
{
    Scope scope(boxes_);
    cls_.StartConnect();
}

void ZVC_ClsAdaptor::SendSuccessfulConnect()
{
    Scope scope(boxes_);
    cls_.SendSuccessfulConnect();
}

void ZVC_ClsAdaptor::ChangePort(int mPORT)
{
    Scope scope(boxes_);
    cls_.ChangePort(mPORT);
}

void ZVC_ClsAdaptor::SendSuccessfulLoad()
{
    Scope scope(boxes_);
    cls_.SendSuccessfulLoad();
}

void ZVC_ClsAdaptor::SendUnloadNotice()
{
    Scope scope(boxes_);
    cls_.SendUnloadNotice();
}

void ZVC_ClsAdaptor::CloseZVC()
{
    Scope scope(boxes_);
    cls_.CloseZVC();
}

void ZVC_ClsAdaptor::SetRx()
{
    Scope scope(boxes_);
    cls_.SetRx();
}

void ZVC_ClsAdaptor::SetTx()
{
    Scope scope(boxes_);
    cls_.SetTx();
}

void ZVC_ClsAdaptor::RaiseEventSSTx()
{
    Scope scope(boxes_);
    cls_.RaiseEventSSTx();
}

void ZVC_ClsAdaptor::RaiseEventSSRx()
{
    Scope scope(boxes_);
    cls_.RaiseEventSSRx();
}

void ZVC_ClsAdaptor::AdvseNewPort(int P)
{
    Scope scope(boxes_);
    cls_.AdvseNewPort(P);
}

} // namespace qev

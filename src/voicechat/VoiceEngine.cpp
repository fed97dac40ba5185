#include "voicechat/VoiceEngine.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "voicechat/EngineInterfaces.h"
#include "voicechat/StreamPlayer.h"

#include <QNetworkInterface>
#include <QtEndian>

namespace qev {

using namespace Qt::StringLiterals;

namespace {

const QColor kCountingColour(255, 128, 0);
const QColor kTransmitColour(255, 0, 0);
const QColor kReceiveColour(0, 192, 0);
const QColor kCapturedColour(0, 255, 0);
const QColor kPlayedColour(255, 255, 0);

constexpr int kTicksToSwitch = 4;
constexpr int kWatchTicksPerAttempt = 8;
constexpr int kRefusalsOnOnePort = 5;
constexpr int kFailuresBeforeGivingUp = 8;
constexpr int kUnloadStepMs = 90;
constexpr int kArrivalPieceBytes = 2000;

} // namespace

VoiceEngine::VoiceEngine(MessageBoxes& boxes, std::function<void()> endProcess, Devices devices, QObject* parent)
    : QObject(parent),
      boxes_(boxes),
      endProcess_(std::move(endProcess)),
      aPipe_(boxes),
      txPipe_(boxes),
      capture_(boxes, [this](int i, const char* data, int bytes) { CallBackWave(i, data, bytes); },
               devices.capture),
      makePlayer_(std::move(devices.makePlayer))
{
    connect(&KeyMonitorTIM, &VbTimer::fired, this, &VoiceEngine::keyMonitorTick);
    connect(&FocTIM, &VbTimer::fired, this, [this] {
        FocTIM.setEnabled(false);
        if (view_)
            view_->takeFocus();
    });
    connect(&StartTXtim, &VbTimer::fired, this, [this] {
        StartTXtim.setEnabled(false);
        TxHandler();
    });
    connect(&StartLISTTim, &VbTimer::fired, this, [this] {
        StartLISTTim.setEnabled(false);
        StartReceive();
    });
    connect(&KillMeTIM, &VbTimer::fired, this, &VoiceEngine::killMeTick);
    connect(&UnloadStepTim, &VbTimer::fired, this, &VoiceEngine::unloadStepTick);
    connect(&KonnectToSVWStim, &VbTimer::fired, this, &VoiceEngine::connectAttempt);
    connect(&CheckConnectTIM, &VbTimer::fired, this, &VoiceEngine::connectWatch);
    connect(&PCTim, &VbTimer::fired, this, [this] {
        PCTim.setEnabled(false);
        if (moveWaiting_) {
            moveWaiting_ = false;
            KonnectToSVWStim.setEnabled(true);
        }
    });
    connect(&server_, &QTcpServer::newConnection, this, &VoiceEngine::onNewConnection);
    connect(&server_, &QTcpServer::acceptError, this, &VoiceEngine::onAcceptError);
}

VoiceEngine::~VoiceEngine()
{
    capture_.StopInput();
    closeSocket();
}

// ---- the window -----------------------------------------------------------

bool VoiceEngine::load()
{
    if (loaded_)
        return true;
    portNo_ = kFirstPort;
    unloading_ = false;
    endOnUnload_ = false;
    rxStop_ = false;
    txMode_ = false;
    connFails_ = 0;
    setStatus(u"Connecting"_s);
    flatLine();
    doEvents();
    flatLine();
    if (!aPipe_.Crear(kPipeBytes) || !aPipe_.ItReady() || !txPipe_.Crear(kPipeBytes) || !txPipe_.ItReady()) {
        aPipe_.Destroy();
        txPipe_.Destroy();
        if (view_)
            view_->unload();
        return false;
    }
    loaded_ = true;
    KeyMonitorTIM.setEnabled(true);
    setStatus(u"Connecting"_s);
    FocTIM.setEnabled(true);
    return true;
}

bool VoiceEngine::EngineStart(EngineClass* mainCL, const QString& ipToUse)
{
    if (!load())
        return false;
    bindAddress_ = ipToUse;
    mainCL_ = mainCL;
    QevComStat(false);
    if (mainCL_)
        mainCL_->SendSuccessfulLoad();
    return true;
}

bool VoiceEngine::EngineStartNamed(EngineClass* mainCL, const QString& ipToUse, const QString& uName)
{
    if (!load())
        return false;
    bindAddress_ = ipToUse;
    mainCL_ = mainCL;
    QevComStat(false);
    if (view_)
        view_->setCaption(u"Qevarin Voice COMM ("_s + uName + u")"_s);
    if (mainCL_)
        mainCL_->SendSuccessfulLoad();
    return true;
}

void VoiceEngine::setStatus(const QString& text)
{
    if (view_)
        view_->setStatus(text);
}

void VoiceEngine::flatLine()
{
    if (view_)
        view_->flatLine();
}

void VoiceEngine::SetRx()
{
    load();
    setStatus(u"Receiving"_s);
}

void VoiceEngine::SetTx()
{
    load();
    setStatus(u"Listening"_s);
}

void VoiceEngine::setTalkHeld(bool pressed)
{
    if (!pressed)
        talkHeld_ = false;
    else if (connected_)
        talkHeld_ = true;
}

void VoiceEngine::keyMonitorTick()
{
    if (view_)
        view_->setStatusColour(keyTicks_ != 0 ? kCountingColour : txMode_ ? kTransmitColour : kReceiveColour);
    if (!txMode_) {
        if (keyTicks_ >= kTicksToSwitch) {
            txMode_ = true;
            keyTicks_ = 0;
            QevComStat(true);
        } else if (talkHeld_) {
            ++keyTicks_;
        } else {
            keyTicks_ = 0;
        }
        return;
    }
    if (talkHeld_) {
        keyTicks_ = 0;
    } else if (keyTicks_ >= kTicksToSwitch) {
        keyTicks_ = 0;
        txMode_ = false;
        QevComStat(false);
    } else {
        ++keyTicks_;
    }
}

void VoiceEngine::QevComStat(bool transmit)
{
    if (transmit) {
        if (mainCL_)
            mainCL_->RaiseEventSSTx();
        setStatus(u"Transmitting"_s);
        txRun_ = true;
        // Sound that arrives from now on waits in aPipe until receive mode
        // has the player open again.
        playerClosed_ = true;
        if (streamOut_) {
            streamOut_->StopDaProcess();
            streamOut_->StopPlayback();
            streamOut_->Deinit();
        }
        doEvents();
        startMic();
        StartTXtim.setEnabled(true);
        micOn_ = true;
        return;
    }
    if (mainCL_)
        mainCL_->RaiseEventSSRx();
    txRun_ = false;
    txPass(); // the transmit pump stops and empties TxPipe
    doEvents();
    setStatus(u"Listening"_s);
    stopMic();
    // Nothing captured for this spurt goes out with the next one, also a
    // buffer taken while the mode changed.
    drainTxPipe();
    flatLine();
    doEvents();
    StartWaveOut();
    StartLISTTim.setEnabled(true);
    micOn_ = false;
}

void VoiceEngine::startMic()
{
    capture_.InitInput(kSampleRate);
    if (!capture_.StartInput()) {
        setStatus(u"No MIC - Can't Talk"_s);
        // The box held the screen while the button was down, and the
        // release may never have reached the talk area. With nothing to talk
        // into the talk key is let go, so the station goes back to listening
        // on its own; the next press asks for the microphone again.
        talkHeld_ = false;
    }
}

void VoiceEngine::stopMic()
{
    capture_.StopInput();
}

void VoiceEngine::StartWaveOut()
{
    if (!streamOut_ && makePlayer_)
        streamOut_ = makePlayer_();
    const bool opened = streamOut_ && streamOut_->Init(kSampleRate, 1, 16, -1);
    if (opened) {
        streamOut_->ClearBufferQueue();
        // Play starts with the player's cushion (see WriteTheSamples).
        playerHeld_ = true;
    }
    // From here the receive pump feeds the player again; one that could not
    // open leaves this station without sound, as it says below.
    playerClosed_ = false;
    if (!opened)
        boxes_.show(u"WAVE Error!"_s, u"Failed to Initialize Wave Out Device"_s, BoxIcon::Critical);
}

void VoiceEngine::CallBackWave(int i, const char* pBuffer, int lBufferSize)
{
    Q_UNUSED(i);
    txPipe_.toWrite(pBuffer, lBufferSize);
    if (view_)
        view_->drawBlock(capture_.InData().data(), int(capture_.InData().size()), kCapturedColour);
    txPass();
}

// ---- the voice socket -------------------------------------------------------

void VoiceEngine::closeSocket()
{
    server_.close();
    if (socket_) {
        QTcpSocket* s = socket_;
        socket_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void VoiceEngine::takeSocket(QTcpSocket* socket)
{
    socket_ = socket;
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &VoiceEngine::onArrival);
}

bool VoiceEngine::isExpectedPeer(const QHostAddress& address) const
{
    const QHostAddress expected(mainCL_ ? mainCL_->UseIP() : QString());
    return !expected.isNull() && address.isEqual(expected, QHostAddress::TolerantConversion);
}

void VoiceEngine::listenOnPort()
{
    const QHostAddress own(bindAddress_);
    const bool ownAddress = !own.isNull() && QNetworkInterface::allAddresses().contains(own);
    server_.listen(ownAddress ? own : QHostAddress(QHostAddress::AnyIPv4), quint16(portNo_));
}

void VoiceEngine::StartListening()
{
    load();
    closeSocket();
    listenOnPort();
    FocTIM.setEnabled(true);
}

void VoiceEngine::ChangeThePort(int port)
{
    load();
    // The port comes from the peer through the server: only the engines' own
    // range is taken.
    if (port < kFirstPort || port > kLastPort)
        return;
    portNo_ = port;
    StartListening();
}

void VoiceEngine::onNewConnection()
{
    while (QTcpSocket* incoming = server_.nextPendingConnection()) {
        // Only the station this chat is with may take the line; anyone else
        // is turned away and the engine goes on listening.
        if (socket_ || !isExpectedPeer(incoming->peerAddress())) {
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        server_.close();
        takeSocket(incoming);
        connected_ = true;
    }
}

void VoiceEngine::onAcceptError()
{
    boxes_.beep();
    if (!socket_ && !server_.isListening())
        listenOnPort();
}

void VoiceEngine::StartConnecting()
{
    load();
    setStatus(u"Connecting"_s);
    KonnectToSVWStim.setEnabled(true);
    FocTIM.setEnabled(true);
}

void VoiceEngine::connectAttempt()
{
    const QString peer = mainCL_ ? mainCL_->UseIP() : QString();
    setStatus(u"Connecting"_s);
    KonnectToSVWStim.setEnabled(false);
    doEvents();
    closeSocket();
    auto* s = new QTcpSocket(this);
    if (peer.isEmpty() ||
        !s->bind(QHostAddress::AnyIPv4, quint16(portNo_), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete s;
        attemptSetUpFailed();
        return;
    }
    takeSocket(s);
    s->connectToHost(peer, quint16(portNo_));
    CheckConnectTIM.setEnabled(true);
}

void VoiceEngine::attemptSetUpFailed()
{
    // An attempt that cannot even be made counts as one that failed past the
    // retries of one port, so the watch moves on (or gives up) rather than
    // leaving the engine connecting for ever.
    connFails_ = std::max(connFails_, kRefusalsOnOnePort);
    CheckConnectTIM.setEnabled(true);
}

void VoiceEngine::giveUpConnecting(const QString& status)
{
    closeSocket();
    setStatus(status);
    KillMeTIM.setEnabled(true);
    CheckConnectTIM.setEnabled(false);
    PCTim.setEnabled(false);
    KonnectToSVWStim.setEnabled(false);
    moveWaiting_ = false;
}

void VoiceEngine::connectWatch()
{
    CheckConnectTIM.setEnabled(false);
    if (connFails_ > kFailuresBeforeGivingUp) {
        giveUpConnecting(u"Failed to Connect"_s);
        return;
    }
    if (mainCL_ && mainCL_->iDie()) {
        giveUpConnecting(u"Closing"_s);
        return;
    }
    const QAbstractSocket::SocketState state = socket_ ? socket_->state() : QAbstractSocket::UnconnectedState;
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
        if (++connAtt_ <= kWatchTicksPerAttempt) {
            CheckConnectTIM.setEnabled(true);
            return;
        }
        ++connFails_;
        connAtt_ = 0;
        closeSocket();
        setStatus(u"Port Change"_s);
        moveToNextPort();
        return;
    }
    connAtt_ = 0;
    if (state == QAbstractSocket::ConnectedState) {
        connectionMade();
        return;
    }
    ++connFails_;
    if (connFails_ <= kRefusalsOnOnePort) {
        closeSocket();
        KonnectToSVWStim.setEnabled(true);
        return;
    }
    setStatus(u"Port Change"_s);
    moveToNextPort();
}

void VoiceEngine::moveToNextPort()
{
    ++portNo_;
    if (portNo_ > kLastPort) {
        giveUpConnecting(u"Failed to Connect"_s);
        return;
    }
    if (mainCL_)
        mainCL_->AdvseNewPort(portNo_);
    doEvents();
    closeSocket();
    // The peer's client needs a moment to relay the move; the next attempt
    // follows once PCTim has run out.
    moveWaiting_ = true;
    PCTim.setEnabled(true);
}

void VoiceEngine::connectionMade()
{
    if (mainCL_)
        mainCL_->RaiseEventSSRx();
    txRun_ = false;
    connected_ = true;
    doEvents();
    setStatus(u"Listening"_s);
    stopMic();
    flatLine();
    doEvents();
    StartWaveOut();
    StartLISTTim.setEnabled(true);
    FocTIM.setEnabled(true);
}

// ---- the pumps --------------------------------------------------------------

void VoiceEngine::TxHandler()
{
    if (!connected_)
        return;
    txRun_ = true;
    txPumpRunning_ = true;
    txSending_ = true;
    txPass();
}

void VoiceEngine::txPass()
{
    if (!txPumpRunning_)
        return;
    if (!txRun_) {
        drainTxPipe();
        txPumpRunning_ = false;
        txSending_ = false;
        return;
    }
    if (unloading_) {
        txSending_ = false;
        return;
    }
    while (txSending_ && txPipe_.nBytesActual() > kSendWhenWaiting) {
        const qint64 n = txPipe_.toRead(txBuf_.data(), kSendBytes);
        if (n <= 0)
            return;
        // Exactly the bytes read go out, never a stale tail of the buffer.
        const bool up = socket_ && socket_->state() == QAbstractSocket::ConnectedState;
        if (up && socket_->write(txBuf_.data(), n) == n) {
            socket_->flush();
            continue;
        }
        txSending_ = false;
        if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
            return; // nothing more goes out until the next transmit mode
        // The peer has gone: back to receive mode, and the window unloads.
        txMode_ = false;
        QevComStat(false);
        unloadRequest();
        return;
    }
}

void VoiceEngine::drainTxPipe()
{
    while (txPipe_.nBytesActual() > 0) {
        if (txPipe_.toRead(txBuf_.data(), kSendBytes) <= 0) {
            txPipe_.Written_nBytesActual();
            break;
        }
    }
}

void VoiceEngine::onArrival()
{
    if (!socket_)
        return;
    const qint64 total = socket_->bytesAvailable();
    if (total <= 0)
        return;
    if (total <= kLargestArrival) {
        const QByteArray bytes = socket_->read(total);
        aPipe_.toWrite(bytes.constData(), bytes.size());
    } else {
        qint64 left = total;
        while (left > 0) {
            const QByteArray dropped = socket_->read(std::min<qint64>(left, kArrivalPieceBytes));
            if (dropped.isEmpty())
                break;
            left -= dropped.size();
        }
    }
    rxPass();
}

void VoiceEngine::StartReceive()
{
    if (rxStop_)
        return;
    rxPumpRunning_ = true;
    rxPass();
}

void VoiceEngine::rxPass()
{
    if (!rxPumpRunning_)
        return;
    if (rxStop_) {
        flatLine();
        rxPumpRunning_ = false;
        return;
    }
    // Sound that arrives while this station talks waits for receive mode,
    // and for the player that receive mode opens.
    if (txRun_ || txPumpRunning_ || playerClosed_)
        return;
    while (aPipe_.nBytesActual() >= kPlayWhenWaiting) {
        if (aPipe_.toRead(rxBuf_.data(), kPlayBlockBytes) <= 0)
            return;
        for (size_t s = 0; s < rxSamples_.size(); ++s)
            rxSamples_[s] = qFromLittleEndian<qint16>(rxBuf_.data() + 2 * s);
        if (view_)
            view_->drawBlock(rxSamples_.data(), int(rxSamples_.size()), kPlayedColour);
        if (rxStop_) {
            flatLine();
            rxPumpRunning_ = false;
            return;
        }
        WriteTheSamples(rxBuf_.data(), kPlayBlockBytes);
    }
}

bool VoiceEngine::WriteTheSamples(const char* data, int bytes)
{
    if (!streamOut_)
        return false;
    // The receive pump hands blocks over as the sender's blocks arrive, two
    // at a time, so a player started on the first one would run dry before
    // every arrival. It holds one block in hand instead: it starts once two
    // wait, and when it has run dry it waits for two again.
    if (!playerHeld_ && streamOut_->Buffers() == 0) {
        streamOut_->Pause();
        playerHeld_ = true;
    }
    const bool written = streamOut_->WriteSamples(data, bytes, 0);
    if (playerHeld_ && streamOut_->Buffers() >= kPlayerCushionBlocks) {
        streamOut_->Play();
        playerHeld_ = false;
    }
    return written;
}

// ---- closing ----------------------------------------------------------------

void VoiceEngine::CloseZVC()
{
    load();
    KillMeTIM.setEnabled(true);
}

void VoiceEngine::killMeTick()
{
    KillMeTIM.setEnabled(false);
    if (unloading_)
        return; // the steps already run
    unloading_ = true;
    endOnUnload_ = true;
    unloadStep_ = 1;
    UnloadStepTim.setInterval(kUnloadStepMs);
    UnloadStepTim.setEnabled(true);
}

void VoiceEngine::unloadRequest()
{
    if (mainCL_)
        mainCL_->setKil(true);
    if (unloading_) {
        // A second request never skips the steps: what is left of them runs
        // now, the unload notice included, and then the process ends.
        finishNow();
        return;
    }
    unloading_ = true;
    unloadStep_ = 1;
    UnloadStepTim.setInterval(kUnloadStepMs);
    UnloadStepTim.setEnabled(true);
}

void VoiceEngine::finishNow()
{
    UnloadStepTim.setEnabled(false);
    KillMeTIM.setEnabled(false);
    while (unloadStep_ <= 8 && !ended_)
        runUnloadStep(unloadStep_++);
}

void VoiceEngine::unloadStepTick()
{
    if (ended_ || unloadStep_ > 8) {
        UnloadStepTim.setEnabled(false);
        return;
    }
    runUnloadStep(unloadStep_++);
}

void VoiceEngine::runUnloadStep(int step)
{
    switch (step) {
    case 1:
        connected_ = false;
        closeSocket();
        if (micOn_)
            stopMic();
        break;
    case 2:
        rxStop_ = true;
        rxPass();
        if (streamOut_)
            streamOut_->StopDaProcess();
        break;
    case 3:
        if (streamOut_)
            streamOut_->StopPlayback();
        break;
    case 4:
        if (streamOut_)
            streamOut_->Deinit();
        break;
    case 5:
        aPipe_.Destroy();
        txPipe_.Destroy();
        break;
    case 6:
        endOnUnload_ = true;
        break;
    case 7:
        streamOut_.reset();
        if (mainCL_)
            mainCL_->SendUnloadNotice();
        break;
    case 8:
        UnloadStepTim.setEnabled(false);
        KeyMonitorTIM.setEnabled(false);
        if (view_)
            view_->unload();
        ended_ = true;
        if (endProcess_)
            endProcess_();
        break;
    default:
        break;
    }
}

} // namespace qev

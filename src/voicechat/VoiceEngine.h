#pragma once

#include "platform/VbTimer.h"
#include "voicechat/SPipe.h"
#include "voicechat/StreamPlayer.h"
#include "voicechat/VoiceCapture.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <functional>
#include <memory>

namespace qev {

class EngineClass;
class EngineView;
class MessageBoxes;
class StreamPlayer;

// The running state of the engine's window: push-to-talk and the two modes,
// the voice socket with its listening and connecting roles, the pumps that
// move sound between the pipes, the socket, the microphone and the player,
// and the stepwise shutdown. Everything runs on the program's one thread.
class VoiceEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstPort = 5352;
    static constexpr int kLastPort = 5365;
    static constexpr qint64 kPipeBytes = 50'000'000;
    static constexpr int kSendBytes = 4096;
    static constexpr qint64 kSendWhenWaiting = 5000;   // sends only while more than this waits
    static constexpr int kPlayBlockBytes = 2048;
    static constexpr qint64 kPlayWhenWaiting = 16384;  // plays only while at least this waits
    static constexpr qint64 kLargestArrival = 8000;    // a bigger arrival is dropped
    static constexpr int kSampleRate = 44100;
    // Blocks the player holds before it plays, after opening or running dry.
    static constexpr int kPlayerCushionBlocks = 2;

    struct Devices {
        QByteArray capture = "default";
        // Makes the player the first time receive mode needs one.
        std::function<std::unique_ptr<StreamPlayer>()> makePlayer;
    };

    VoiceEngine(MessageBoxes& boxes, std::function<void()> endProcess, Devices devices,
                QObject* parent = nullptr);
    ~VoiceEngine() override;

    void setView(EngineView* view) { view_ = view; }

    // The window's load, done the first time it is shown or touched; false
    // when a pipe cannot be made (the window is then not loaded).
    bool load();
    bool loaded() const { return loaded_; }

    // The starts of the automation class: the window has been shown.
    bool EngineStart(EngineClass* mainCL, const QString& ipToUse);
    bool EngineStartNamed(EngineClass* mainCL, const QString& ipToUse, const QString& uName);

    // The socket roles.
    void StartListening();
    void ChangeThePort(int port);
    void StartConnecting();

    // True enters transmit mode, false receive mode.
    void QevComStat(bool transmit);
    // The class's close: the shutdown begins 500 ms later.
    void CloseZVC();
    // The peer's talk state, shown as text only.
    void SetRx();
    void SetTx();

    // A mouse button pressed (true) or released (false) on the talk area.
    void setTalkHeld(bool pressed);
    // The user closes the window, or a failed send unloads it.
    void unloadRequest();

    // One captured buffer from the microphone.
    void CallBackWave(int i, const char* pBuffer, int lBufferSize);

    // What tests and the window read.
    int PortNo() const { return portNo_; }
    bool Connected() const { return connected_; }
    bool TxMode() const { return txMode_; }
    bool TalkHeld() const { return talkHeld_; }
    int KeyTicks() const { return keyTicks_; }
    int ConnFails() const { return connFails_; }
    bool Unloading() const { return unloading_; }
    int UnloadStep() const { return unloadStep_; }
    const SPipe& aPipe() const { return aPipe_; }
    const SPipe& TxPipe() const { return txPipe_; }
    StreamPlayer* StreamOut() const { return streamOut_.get(); }
    QTcpSocket* socket() const { return socket_; }
    bool listening() const { return server_.isListening(); }

    // The timers, by their names in the window.
    VbTimer KeyMonitorTIM{50};
    VbTimer FocTIM{200};
    VbTimer StartTXtim{100};
    VbTimer StartLISTTim{30};
    VbTimer KillMeTIM{500};
    VbTimer UnloadStepTim{50};
    VbTimer KonnectToSVWStim{150};
    VbTimer CheckConnectTIM{200};
    VbTimer PCTim{1500};
    VbTimer ImLoadedTIM{100};

private:
    void setStatus(const QString& text);
    void flatLine();
    void startMic();
    void stopMic();
    void StartWaveOut();
    void closeSocket();
    void takeSocket(QTcpSocket* socket);
    bool isExpectedPeer(const QHostAddress& address) const;
    void onNewConnection();
    void onAcceptError();
    void listenOnPort();

    void keyMonitorTick();
    void connectAttempt();
    void connectWatch();
    void attemptSetUpFailed();
    void giveUpConnecting(const QString& status);
    void moveToNextPort();
    void connectionMade();

    void TxHandler();
    void txPass();
    void drainTxPipe();
    void onArrival();
    void StartReceive();
    void rxPass();
    bool WriteTheSamples(const char* data, int bytes);

    void killMeTick();
    void unloadStepTick();
    void runUnloadStep(int step);
    void finishNow();

    MessageBoxes& boxes_;
    std::function<void()> endProcess_;
    EngineView* view_ = nullptr;
    EngineClass* mainCL_ = nullptr;
    QString bindAddress_;

    bool loaded_ = false;
    bool ended_ = false;
    int portNo_ = kFirstPort;
    int connAtt_ = 0;
    int connFails_ = 0;
    bool txMode_ = false;
    bool talkHeld_ = false;
    int keyTicks_ = 0;
    bool unloading_ = false;
    bool endOnUnload_ = false;
    int unloadStep_ = 1;
    bool moveWaiting_ = false; // a port move waits for PCTim

    bool connected_ = false;
    bool txRun_ = false;
    bool rxStop_ = false;
    bool micOn_ = false;
    bool txPumpRunning_ = false;
    bool txSending_ = false;
    bool rxPumpRunning_ = false;
    bool playerHeld_ = false; // the player waits for its cushion
    bool playerClosed_ = false; // from transmit mode until receive mode reopens the player

    SPipe aPipe_;
    SPipe txPipe_;
    VoiceCapture capture_;
    std::function<std::unique_ptr<StreamPlayer>()> makePlayer_;
    std::unique_ptr<StreamPlayer> streamOut_;
    QTcpServer server_;
    QPointer<QTcpSocket> socket_;
    std::array<char, kSendBytes> txBuf_{};
    std::array<char, kPlayBlockBytes> rxBuf_{};
    std::array<qint16, kPlayBlockBytes / 2> rxSamples_{};
};

} // namespace qev

#pragma once

#include "voicechat/ReplyFirstBoxes.h"
#include "voicechat/VoiceEngine.h"
#include "voicechat/ZVC_Cls.h"
#include "voicechat/ZVC_Form.h"

#include <QDBusConnection>

#include <memory>

namespace qev {

class ZVC_ClsAdaptor;

// The engine program put together as main() runs it: the boxes, the engine
// with its window and its class, and the class on the session bus.
class EngineProgram {
public:
    // endProcess ends the program (main quits its event loop).
    EngineProgram(MessageBoxes& shownBoxes, std::function<void()> endProcess, VoiceEngine::Devices devices);
    ~EngineProgram();

    // Puts the class on the bus and takes the engine's bus name; false (and
    // the program should end) when either cannot be had.
    bool publish(QDBusConnection bus);

    VoiceEngine& engine() { return engine_; }
    ZVC_Form& form() { return form_; }
    ZVC_Cls& cls() { return cls_; }

    // The player the program uses: the streaming wave output on the
    // configured playback device.
    static std::unique_ptr<StreamPlayer> makeWaveOutStream();

private:
    ReplyFirstBoxes boxes_;
    VoiceEngine engine_;
    ZVC_Form form_;
    ZVC_Cls cls_;
    ZVC_ClsAdaptor* adaptor_;
};

} // namespace qev

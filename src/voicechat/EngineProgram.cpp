/*
 * Builds the engine's parts in member declaration order: the reply-first boxes, the engine, its
 * form, the class over both, and the bus adaptor on the class. Each part takes references to parts
 * built before it, so reordering the members would hand it unconstructed objects.
 */
#include "voicechat/EngineProgram.h"

#include "voicechat/EngineBus.h"
#include "voicechat/WaveOutSTREAM.h"
#include "voicechat/ZVC_ClsAdaptor.h"

namespace qev {

EngineProgram::EngineProgram(MessageBoxes& shownBoxes, std::function<void()> endProcess, VoiceEngine::Devices devices)
    : boxes_(shownBoxes),
      engine_(boxes_, std::move(endProcess), std::move(devices)),
      form_(engine_),
      cls_(engine_, form_),
      adaptor_(new ZVC_ClsAdaptor(cls_, boxes_))
{
    // The engine gets its view only once the form exists.
    engine_.setView(&form_);
}

EngineProgram::~EngineProgram() = default;

bool EngineProgram::publish(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    // The object is registered before the service name is taken, so a client that finds the name
    // also finds the object.
    if (!bus.registerObject(engine_bus::kPath, &cls_, QDBusConnection::ExportAdaptors))
        return false;
    return bus.registerService(engine_bus::kService);
}

std::unique_ptr<StreamPlayer> EngineProgram::makeWaveOutStream()
{
    return std::make_unique<WaveOutSTREAM>();
}

} // namespace qev

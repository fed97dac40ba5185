#include "platform/SoundPlayer.h"

namespace qev {

SoundPlayer::~SoundPlayer() = default;

} // namespace qev

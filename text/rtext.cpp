// RText: compose the exercise text and render it to "deda.wav".
#include "rndtext.h"

#include "sound.h"

namespace RandomText {

bool RndText::RText(std::int32_t rndGen, std::string* error) {
    Compose(rndGen);
    SoundBld::Sound sound;
    return sound.SoundGen(text, size, point_ms, frequency, error);
}

}  // namespace RandomText

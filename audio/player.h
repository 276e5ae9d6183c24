// The sound player behind WaveBld::Wave::PlayWave and StopWave: QSoundEffect
// (PulseAudio or PipeWire directly), owned by the application object.
#pragma once

class QString;

namespace WaveBld::player {

// Plays the WAV file at `path` as it is now, replacing a sound that plays.
// Returns at once. Does nothing without a QCoreApplication.
void play(const QString& path);
// Stops the sound at once; does nothing when nothing plays or there is no player.
void stop();

}  // namespace WaveBld::player

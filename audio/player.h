// The sound player behind WaveBld::Wave::PlayWave and StopWave: QSoundEffect
// (PulseAudio or PipeWire directly) in a module loaded at the first play.
#pragma once

class QString;

namespace WaveBld::player {

// Loads the player module when it is not loaded yet. False, with the reason
// in `error`, when it cannot be loaded; then nothing can be played.
bool ready(QString* error);
// Loads the player module's libraries (Qt Multimedia and what it pulls in)
// ahead of the first play, on any thread; the first play then takes no
// longer than the next ones. Failures are reported by ready().
void preload();
// Plays the WAV file at `path` as it is now, replacing a sound that plays.
// Returns at once. Does nothing without a QCoreApplication or a player.
void play(const QString& path);
// Stops the sound at once; does nothing when nothing plays or there is no
// player (the module is not loaded for it).
void stop();

}  // namespace WaveBld::player

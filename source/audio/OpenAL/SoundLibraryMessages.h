#pragma once

namespace audio {

// Keeps the messages that the sound libraries print themselves off the
// console, where the output's own error says what went wrong: OpenAL's are
// off unless the environment's ALSOFT_LOGLEVEL asks for them, and those of
// libasound, which OpenAL's ALSA back end loads, go to the log at DEBUG.
// OpenAL reads its log level at its first call: call this before, on the
// game's thread; later calls do nothing.
void quietSoundLibraries();

}  // namespace audio

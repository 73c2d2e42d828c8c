#pragma once

// OpenAL's functions, from the library loaded when the first device opens,
// locally: the GL driver's many look-ups at start do not walk it and the six
// libraries it brings. OpenALCalls.h routes OpenAL's names to them.

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <string>

#define KB_OPENAL_FUNCTIONS(F)   \
    F(alBufferData)              \
    F(alDeleteBuffers)           \
    F(alDeleteSources)           \
    F(alGenBuffers)              \
    F(alGenSources)              \
    F(alGetSourcef)              \
    F(alGetSourcei)              \
    F(alIsSource)                \
    F(alSource3f)                \
    F(alSourcePlay)              \
    F(alSourceQueueBuffers)      \
    F(alSourceStop)              \
    F(alSourceUnqueueBuffers)    \
    F(alSourcef)                 \
    F(alSourcei)                 \
    F(alcCloseDevice)            \
    F(alcCreateContext)          \
    F(alcDestroyContext)         \
    F(alcGetCurrentContext)      \
    F(alcLoopbackOpenDeviceSOFT) \
    F(alcMakeContextCurrent)     \
    F(alcOpenDevice)             \
    F(alcProcessContext)         \
    F(alcRenderSamplesSOFT)      \
    F(alcSuspendContext)

namespace audio {

struct OpenALLibrary {
#define KB_MEMBER(name) decltype(&::name) name = nullptr;
    KB_OPENAL_FUNCTIONS(KB_MEMBER)
#undef KB_MEMBER

    // The library, loaded on the first call; null, with the reason in why,
    // when it or one of its functions is missing.
    static const OpenALLibrary* get(std::string* why = nullptr);
};

}  // namespace audio

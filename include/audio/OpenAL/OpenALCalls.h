/*
 * Each macro turns an OpenAL function name into the matching pointer member of the struct that
 * OpenALLibrary::get() returns, so an ordinary-looking call goes through the run-time loaded
 * library. Every use calls get() again, and the parentheses keep the member access whole before
 * the call's arguments. Any later header that declares these names would have its declarations
 * rewritten.
 */
#pragma once

// From here on OpenAL's names call the functions of the loaded library. Only
// valid once OpenALLibrary::get() has succeeded; include last.

#include <audio/OpenAL/OpenALLibrary.h>

// This list has to match KB_OPENAL_FUNCTIONS in OpenALLibrary.h; a name left out here is called
// through its plain declaration, not the loaded pointer.
#define alBufferData (::audio::OpenALLibrary::get()->alBufferData)
#define alDeleteBuffers (::audio::OpenALLibrary::get()->alDeleteBuffers)
#define alDeleteSources (::audio::OpenALLibrary::get()->alDeleteSources)
#define alGenBuffers (::audio::OpenALLibrary::get()->alGenBuffers)
#define alGenSources (::audio::OpenALLibrary::get()->alGenSources)
#define alGetSourcef (::audio::OpenALLibrary::get()->alGetSourcef)
#define alGetSourcei (::audio::OpenALLibrary::get()->alGetSourcei)
#define alIsSource (::audio::OpenALLibrary::get()->alIsSource)
#define alSource3f (::audio::OpenALLibrary::get()->alSource3f)
#define alSourcePlay (::audio::OpenALLibrary::get()->alSourcePlay)
#define alSourceQueueBuffers (::audio::OpenALLibrary::get()->alSourceQueueBuffers)
#define alSourceStop (::audio::OpenALLibrary::get()->alSourceStop)
#define alSourceUnqueueBuffers (::audio::OpenALLibrary::get()->alSourceUnqueueBuffers)
#define alSourcef (::audio::OpenALLibrary::get()->alSourcef)
#define alSourcei (::audio::OpenALLibrary::get()->alSourcei)
#define alcCloseDevice (::audio::OpenALLibrary::get()->alcCloseDevice)
#define alcCreateContext (::audio::OpenALLibrary::get()->alcCreateContext)
#define alcDestroyContext (::audio::OpenALLibrary::get()->alcDestroyContext)
#define alcGetCurrentContext (::audio::OpenALLibrary::get()->alcGetCurrentContext)
// The SOFT extension functions come from alext.h, declared because AL_ALEXT_PROTOTYPES is set, so
// decltype can name them.
#define alcLoopbackOpenDeviceSOFT (::audio::OpenALLibrary::get()->alcLoopbackOpenDeviceSOFT)
#define alcMakeContextCurrent (::audio::OpenALLibrary::get()->alcMakeContextCurrent)
#define alcOpenDevice (::audio::OpenALLibrary::get()->alcOpenDevice)
#define alcProcessContext (::audio::OpenALLibrary::get()->alcProcessContext)
#define alcRenderSamplesSOFT (::audio::OpenALLibrary::get()->alcRenderSamplesSOFT)
#define alcSuspendContext (::audio::OpenALLibrary::get()->alcSuspendContext)

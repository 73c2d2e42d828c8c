#pragma once

// SDL's functions, from the library loaded when a window is first wanted:
// headless runs never load SDL nor the display, sound and input libraries
// it depends on.

#include <SDL.h>

#include <string>

// Declared by SDL_syswm.h, which brings X11's headers with it.
struct SDL_SysWMinfo;

namespace framework {

// The functions the shell uses; the blit macros of SDL stand for the
// UpperBlit ones.
#define KB_SDL_FUNCTIONS(F)           \
    F(CreateRGBSurfaceWithFormatFrom) \
    F(CreateWindow)                   \
    F(DestroyWindow)                  \
    F(DisableScreenSaver)             \
    F(EnableScreenSaver)              \
    F(FillRect)                       \
    F(FreeSurface)                    \
    F(GetCurrentVideoDriver)          \
    F(GetError)                       \
    F(GetWindowFlags)                 \
    F(GetWindowFromID)                \
    F(GetWindowID)                    \
    F(GetWindowPosition)              \
    F(GetWindowSize)                  \
    F(GetWindowSurface)               \
    F(InitSubSystem)                  \
    F(MapRGB)                         \
    F(PollEvent)                      \
    F(Quit)                           \
    F(QuitSubSystem)                  \
    F(SetHint)                        \
    F(SetSurfaceBlendMode)            \
    F(SetWindowFullscreen)            \
    F(SetWindowSize)                  \
    F(UpdateWindowSurface)            \
    F(UpperBlit)                      \
    F(UpperBlitScaled)                \
    F(WaitEventTimeout)               \
    F(WasInit)

struct SDLLibrary {
#define KB_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    KB_SDL_FUNCTIONS(KB_SDL_MEMBER)
#undef KB_SDL_MEMBER
    // Typed by hand, as its header is kept out of here.
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, ::SDL_SysWMinfo*) = nullptr;

    // The library, loaded on the first call; null, with the reason in why,
    // when it or one of its functions is missing.
    static const SDLLibrary* get(std::string* why = nullptr);
};

}  // namespace framework

/*
 * Starts SDL's events, a video driver, SDL_ttf and SDL_image with the first live session and shuts
 * them down with the last, by counting sessions in a global. Nested sessions just raise and lower
 * that count. The globals have no lock, so sessions must not be created or destroyed on several
 * threads at once.
 */
#include "gfx/SdlSession.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

#include "gfx/FontLibrary.h"

namespace gfx {

namespace {

int g_sessions = 0;
bool g_headless = false;

bool InitVideo(const char* driver) {
    if (driver)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

SdlSession::SdlSession(bool headless) {
    // A nested session's headless argument has no effect; the mode of the first one stays.
    if (g_sessions++ > 0)
        return;
    g_headless = headless;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        --g_sessions;
        throw SdlError(std::string("cannot start SDL: ") + SDL_GetError());
    }
    if (headless) {
        // Events and software rendering work without any video driver; a driver is
        // still preferred so that SDL's keyboard and text input state exist.
        if (!InitVideo("offscreen"))
            InitVideo("dummy");
    } else if (!InitVideo(nullptr)) {
        // Copied before SDL_Quit, which may discard the error text. The count is taken back by
        // hand because a constructor that throws gets no destructor call.
        std::string error = SDL_GetError();
        SDL_Quit();
        --g_sessions;
        throw SdlError("cannot open the display: " + error +
                       " (run with --headless to render offscreen)");
    }
    if (TTF_Init() != 0) {
        std::string error = TTF_GetError();
        SDL_Quit();
        --g_sessions;
        throw SdlError("cannot start SDL_ttf: " + error);
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

bool SdlSession::KeepDisplayAwake() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_DisableScreenSaver();
    return SDL_IsScreenSaverEnabled() == SDL_FALSE;
}

SdlSession::~SdlSession() {
    if (--g_sessions > 0)
        return;
    // Fonts have to be closed while SDL_ttf is still running.
    FontLibrary::Instance().CloseAll();
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
}

bool SdlSession::Active() {
    return g_sessions > 0;
}
bool SdlSession::Headless() {
    return g_headless;
}

}  // namespace gfx

#pragma once
// SIGINT and SIGTERM as a request to quit, like closing the window: the handler only notes
// the signal (async-signal-safe); the main loop reads it every frame and shuts down
// normally, so scenes close, a capture or a recording is finished and files are complete.
// A signal the process started with ignored (a background job of a shell, nohup) stays
// ignored. The first request restores the default action, so a second signal ends a
// shutdown that hangs.

namespace app {

class QuitSignals {
  public:
    // Installs the handlers (once; later calls do nothing).
    static void Install();
    // The signal that asked to quit (SIGINT or SIGTERM), or 0.
    static int Requested();
    // "SIGINT", "SIGTERM" or "a signal".
    static const char* Name(int signal);
};

}  // namespace app

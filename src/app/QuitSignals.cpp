#include "app/QuitSignals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace app {

namespace {

volatile std::sig_atomic_t g_requested = 0;
bool g_installed = false;

extern "C" void OnQuitSignal(int signal) {
    g_requested = signal;
}

}  // namespace

void QuitSignals::Install() {
    if (g_installed)
        return;
    g_installed = true;
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND: the next one takes the default action. SA_RESTART: system calls of
        // the interrupted thread carry on; the main loop looks at the flag every frame.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int QuitSignals::Requested() {
    return g_requested;
}

const char* QuitSignals::Name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

}  // namespace app

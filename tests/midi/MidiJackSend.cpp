// A MIDI controller for the end-to-end run: a JACK client with one output port (RtMidi's
// JACK API) that plays a note once a second (on, and off 100 ms later) until it is ended.
//   midi_jack_send CLIENT NOTE

#include <RtMidi.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: midi_jack_send CLIENT NOTE\n");
        return 2;
    }
    const int note = std::atoi(argv[2]);
    if (note < 0 || note > 127) {
        std::fprintf(stderr, "midi_jack_send: NOTE must be within 0..127\n");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    try {
        RtMidiOut out(RtMidi::UNIX_JACK, argv[1]);
        out.openVirtualPort("out");
        const std::vector<unsigned char> on = {0x90, static_cast<unsigned char>(note), 100};
        const std::vector<unsigned char> off = {0x80, static_cast<unsigned char>(note), 0};
        while (!g_stop) {
            out.sendMessage(&on);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            out.sendMessage(&off);
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
        }
    } catch (const RtMidiError& e) {
        std::fprintf(stderr, "midi_jack_send: %s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}

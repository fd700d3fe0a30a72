// The MIDI devices of the end-to-end runs, JACK clients through RtMidi's JACK API:
//   midi_jack_send CLIENT NOTE        a controller with one output port that plays a note
//                                     once a second (on, and off 100 ms later) until ended
//   midi_jack_send --follow PORT FILE a clock follower: connects to the first output port
//                                     whose name holds PORT (once it appears) and writes
//                                     each real-time byte it receives to FILE as a line of
//                                     two hex digits ("fa", "f8", "fc"), until ended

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

void Write(double, std::vector<unsigned char>* message, void* file) {
    for (unsigned char byte : *message)
        if (byte >= 0xF0)
            std::fprintf(static_cast<FILE*>(file), "%02x\n", byte);
    std::fflush(static_cast<FILE*>(file));
}

int Follow(const std::string& part, const char* path) {
    FILE* file = std::fopen(path, "w");
    if (!file) {
        std::fprintf(stderr, "midi_jack_send: cannot write %s\n", path);
        return 1;
    }
    RtMidiIn in(RtMidi::UNIX_JACK, "clock-follower");
    in.ignoreTypes(true, false, true);  // keep the clock bytes
    in.setCallback(&Write, file);
    bool open = false;
    while (!g_stop) {
        for (unsigned i = 0; !open && i < in.getPortCount(); ++i)
            if (in.getPortName(i).find(part) != std::string::npos) {
                in.openPort(i, "in");
                open = true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    in.closePort();
    std::fclose(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    if (argc == 4 && std::string(argv[1]) == "--follow") {
        try {
            return Follow(argv[2], argv[3]);
        } catch (const RtMidiError& e) {
            std::fprintf(stderr, "midi_jack_send: %s\n", e.getMessage().c_str());
            return 1;
        }
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: midi_jack_send CLIENT NOTE | --follow PORT FILE\n");
        return 2;
    }
    const int note = std::atoi(argv[2]);
    if (note < 0 || note > 127) {
        std::fprintf(stderr, "midi_jack_send: NOTE must be within 0..127\n");
        return 2;
    }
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

// records_seed --data-dir DIR [--stems]: writes three small recordings into DIR's records
// directory with the app's own encoder and record store, oldest first, two of them with a
// stored length; the records-list run then opens the list on them. With --stems, "Beat(2)"
// also gets its lossless master and eight stems (the tone in the master and channel 1,
// silence in the others), written by the recorder's own lossless writer.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../recordings/Mp3Fixture.h"
#include "codec/StemFileWriter.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordsListTools.h"

namespace {

void WriteStems(const std::string& name, const recordingstest::Mp3Tone& tone) {
    using recordings::RecordsListTools;
    const std::string base = RecordsListTools::RecordsDirectory() + "/" + name;
    std::vector<std::string> paths = {base + ".master.flac"};
    for (int c = 1; c <= 8; ++c)
        paths.push_back(base + ".ch" + std::to_string(c) + ".flac");
    codec::StemFileWriter writer(paths, 48000, codec::StemFormat::Flac24);
    const size_t frames = static_cast<size_t>(tone.seconds * 48000);
    std::vector<float> block(2 * 1024), silence(2 * 1024, 0.0f);
    for (size_t at = 0; at < frames; at += 1024) {
        for (size_t i = 0; i < 1024; ++i) {
            const double t = static_cast<double>(at + i) / 48000;
            block[2 * i] = block[2 * i + 1] =
                static_cast<float>(0.5 * tone.envelope(t) * std::sin(2 * M_PI * tone.toneHz * t));
        }
        const float* tracks[9] = {block.data(), block.data()};
        for (int c = 2; c < 9; ++c)
            tracks[c] = silence.data();
        while (writer.FreeFrames() < 1024 && !writer.Failed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!writer.Write(tracks, 1024))
            throw std::runtime_error("cannot write the stems: " + writer.FailureText());
    }
    writer.Finish();
    os::KeyValueStore::Instance().SetString(std::string(RecordsListTools::STEMS_PREFIX) + name,
                                            "flac 8");
}

}  // namespace

int main(int argc, char** argv) {
    const bool stems = argc == 4 && std::string(argv[3]) == "--stems";
    if ((argc != 3 && !stems) || std::string(argv[1]) != "--data-dir") {
        std::fprintf(stderr, "usage: records_seed --data-dir DIR [--stems]\n");
        return 2;
    }
    try {
        os::SetDataDirOverride(argv[2]);
        using recordings::RecordsListTools;
        using recordingstest::Mp3Tone;
        struct Seed {
            const char* name;
            const char* length;  // null: placed by other means, no length yet
            Mp3Tone tone;
        };
        // Distinct shapes, so that the waveforms tell the rows apart.
        const Seed seeds[] = {
            {"Trap", "00:03",
             Mp3Tone(3.0, 44100, 2, 110,
                     [](double t) { return 0.15 + 0.75 * std::fabs(std::sin(t * 2.1)); })},
            {"Beat(2)", "00:02",
             Mp3Tone(2.0, 44100, 2, 220,
                     [](double t) { return std::fmod(t, 0.5) < 0.12 ? 0.9 : 0.1; })},
            {"Night jam", nullptr,
             Mp3Tone(2.5, 44100, 2, 330, [](double t) { return std::min(1.0, t / 2.0) * 0.8; })},
        };
        for (const Seed& s : seeds) {
            recordingstest::WriteMp3(RecordsListTools::GetAbsFilenameForRecord(s.name), s.tone);
            if (s.length)
                RecordsListTools::SaveRecordLength(s.name, s.length);
        }
        if (stems)
            WriteStems("Beat(2)", seeds[1].tone);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "records_seed: %s\n", e.what());
        return 1;
    }
    return 0;
}

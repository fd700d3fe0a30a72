// records_seed --data-dir DIR: writes three small recordings into DIR's records directory
// with the app's own encoder and record store, oldest first, two of them with a stored
// length; the records-list run then opens the list on them.

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "../recordings/Mp3Fixture.h"
#include "os/DataDir.h"
#include "recordings/RecordsListTools.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--data-dir") {
        std::fprintf(stderr, "usage: records_seed --data-dir DIR\n");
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "records_seed: %s\n", e.what());
        return 1;
    }
    return 0;
}

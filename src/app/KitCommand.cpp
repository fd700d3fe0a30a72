// `loopgrid kit import|list|delete`: kits from the user's own sounds (docs/kits.md).

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "content/KitCatalogs.h"
#include "core/Log.h"
#include "kits/KitError.h"
#include "kits/KitImporter.h"
#include "kits/KitStore.h"
#include "os/DataDir.h"

namespace {

// One set of options for all three subcommands; each reads only the fields it needs. A bpm of 0
// means that no tempo was given.
struct KitOptions {
    std::vector<std::string> inputs;
    std::string name;
    int bpm = 0;
    std::string dataDir;
    std::string label;
    bool quiet = false;
};

// The data directory, or the message why there is none (exit 2).
bool KitsDir(const KitOptions& o, std::filesystem::path* dir) {
    // The override is set first, so that it is in place when DefaultDir is asked. On failure the
    // message is already printed and dir is left unassigned, so callers just return 2.
    try {
        if (!o.dataDir.empty())
            os::SetDataDirOverride(o.dataDir);
        *dir = content::KitCatalogs::DefaultDir();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "loopgrid kit: " << e.what() << "\n";
        return false;
    }
}

// Formats with a fixed number of decimals, for example 2.5 with 2 digits as "2.50". It returns a
// string, so the buffer does not outlive its use.
std::string Fixed(double v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Runs the import and prints the result as a table. Progress and errors go to stderr and the
// result to stdout, so the table can be redirected on its own. The exit code is 2 without a data
// directory and 1 when the import fails.
int Import(const KitOptions& o) {
    std::filesystem::path dir;
    if (!KitsDir(o, &dir))
        return 2;
    kits::ImportRequest request;
    for (const auto& in : o.inputs)
        request.inputs.emplace_back(in);
    request.name = o.name;
    request.bpm = o.bpm;
    request.kitsDir = dir;
    // Prints at most one line per step of ten percent. Starting at -10 makes the first report
    // count as a new step: 0 / 10 differs from -10 / 10. After a line at 12 %, 19 % prints nothing
    // and 20 % prints again. With --quiet no callback is set.
    if (!o.quiet)
        request.progress = [last = -10](double f, const std::string& what) mutable {
            const int pct = static_cast<int>(f * 100);
            if (pct / 10 != last / 10) {
                std::cerr << "  " << pct << " %  " << what << "\n";
                last = pct;
            }
        };
    kits::ImportResult r;
    try {
        r = kits::ImportKit(request);
    } catch (const kits::KitError& e) {
        std::cerr << "loopgrid kit import: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "loopgrid kit import: " << e.what() << "\n";
        return 1;
    }
    std::cout << "imported \"" << r.name << "\" as " << r.label << " into " << r.dir.string()
              << "\n"
              << "tempo " << r.bpm << " BPM" << (r.bpmEstimated ? " (estimated)" : " (given)")
              << ", " << r.loops << " loops, " << r.oneshots << " one-shots, " << r.inert
              << " empty pads\n";
    std::cout << "pad  channel  type     bars  seconds  LUFS   change             file\n";
    for (const auto& s : r.sounds) {
        char line[256];
        // Pads are numbered from 0 with six to a channel, so pad 13 is on channel 13 / 6 + 1 = 3.
        // The temporary strings behind the c_str() calls live until the end of this statement,
        // which is long enough for snprintf.
        std::snprintf(line, sizeof line, "%3d  %7d  %-7s  %4s  %7s  %5s  %-17s  ", s.pad,
                      s.pad / 6 + 1, s.loop ? "loop" : "one-shot",
                      s.loop ? std::to_string(s.bars).c_str() : "-", Fixed(s.seconds, 2).c_str(),
                      Fixed(s.lufs, 1).c_str(), s.change.c_str());
        // The file name is streamed separately, so its length is not bound by the line buffer.
        std::cout << line << s.file << "\n";
    }
    for (const auto& w : r.warnings)
        std::cout << "warning: " << w << "\n";
    for (const auto& n : r.notices)
        std::cout << "note: " << n << "\n";
    return 0;
}

int List(const KitOptions& o) {
    std::filesystem::path dir;
    if (!KitsDir(o, &dir))
        return 2;
    for (const auto& label : kits::KitStore(dir).Labels())
        std::cout << label << "\n";
    return 0;
}

int Delete(const KitOptions& o) {
    std::filesystem::path dir;
    if (!KitsDir(o, &dir))
        return 2;
    try {
        // Reports success only after Delete has returned; a KitError ends the command with 1 and
        // its message.
        kits::KitStore(dir).Delete(o.label);
    } catch (const kits::KitError& e) {
        std::cerr << "loopgrid kit delete: " << e.what() << "\n";
        return 1;
    }
    std::cout << "deleted " << o.label << "\n";
    return 0;
}

// A namespace-scope object, so its constructor registers the command during static initialisation.
// The lambda only declares the options; the work is done by the function it returns.
app::CommandRegistration g_kit{
    "kit", "Make a kit of your own sounds, list or delete the kits you made",
    [](CLI::App& sub) -> app::CommandRun {
        // CLI11 writes into these fields through references when it parses, after this lambda has
        // returned. The returned function holds shared pointers to both objects and so keeps them
        // alive until it has run.
        auto o = std::make_shared<KitOptions>();
        auto mode = std::make_shared<std::string>();
        // Exactly one subcommand must be given, which is why three of them can share one dataDir
        // field and one mode.
        sub.require_subcommand(1, 1);
        CLI::App* imp = sub.add_subcommand(
            "import", "Import sound files (WAV, FLAC, Ogg, AIFF, MP3) or folders as a new kit");
        imp->add_option("files", o->inputs, "Sound files, or folders of them (at most 48 sounds)")
            ->required();
        imp->add_option("--name", o->name, "The kit's name (1 to 32 characters)")->required();
        // The range in the help text is not tested at this point; the number goes into the import
        // request as typed.
        imp->add_option("--bpm", o->bpm,
                        "The kit's tempo, 60..200 (default: estimated from the loops' lengths)");
        imp->add_option("--data-dir", o->dataDir, "Data directory (default: the normal one)");
        imp->add_flag("--quiet", o->quiet, "No progress lines");
        // The callback only notes which subcommand was parsed; the function returned below acts on
        // it.
        imp->callback([mode] { *mode = "import"; });
        CLI::App* list = sub.add_subcommand("list", "List the kits you imported (their labels)");
        list->add_option("--data-dir", o->dataDir, "Data directory (default: the normal one)");
        list->callback([mode] { *mode = "list"; });
        CLI::App* del = sub.add_subcommand("delete", "Delete a kit you imported");
        del->add_option("label", o->label, "The kit's label, as `loopgrid kit list` shows it")
            ->required();
        del->add_option("--data-dir", o->dataDir, "Data directory (default: the normal one)");
        del->callback([mode] { *mode = "delete"; });
        return [o, mode]() {
            if (*mode == "import")
                return Import(*o);
            if (*mode == "list")
                return List(*o);
            // Only "delete" is left here, since one of the three callbacks must have set the mode.
            return Delete(*o);
        };
    }};

}  // namespace

// padkit: builds LoopGrid's preset content (samples, pad grids, covers, catalogue) from the
// recipes in data/presets with its own synthesiser.

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "ContentBuilder.h"
#include "CoverArt.h"
#include "Mastering.h"
#include "SoundRenderer.h"

#ifndef PADKIT_DEFAULT_RECIPES
// Used only when the build does not define the macro itself; being relative, it depends on the
// directory padkit is started from.
#define PADKIT_DEFAULT_RECIPES "data/presets"
#endif

namespace {

// Writes a complete 16-bit stereo WAV in one forward pass: the frame count is known up front, so
// the sizes go into the header without seeking back. Integers are dumped in host byte order, which
// matches RIFF only on a little-endian machine.
void WriteWav(const std::string& path, const padkit::Stereo& s) {
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw std::runtime_error(path + ": cannot be written");
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // Two channels of two bytes each make 4 bytes a frame, so one second (44100 frames) is 176400
    // bytes.
    uint32_t bytes = static_cast<uint32_t>(s.Frames() * 4);
    out.write("RIFF", 4);
    // RIFF size excludes the 8 bytes before it ends: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk header give 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (size_t i = 0; i < s.Frames(); ++i) {
        for (float v : {s.l[i], s.r[i]}) {
            // Clamp before scaling, since a value beyond full scale would wrap to the opposite
            // sign in int16_t. 1.0 gives 32767, -1.0 gives -32767 and 0.5 rounds to 16384.
            float c = std::fmax(-1.0f, std::fmin(1.0f, v));
            u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
        }
    }
    // Stream failure is sticky, so one check here catches a failed write anywhere above.
    if (!out)
        throw std::runtime_error(path + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"padkit: builds LoopGrid preset content from recipes"};
    app.require_subcommand(1);
    padkit::BuildOptions opt;
    // Defaults must be in place before the options are registered, because capture_default_str
    // copies the current value into the help text.
    opt.recipesDir = PADKIT_DEFAULT_RECIPES;
    opt.fontPath = padkit::kCoverFont;
    bool quiet = false;
    CLI::App* build = app.add_subcommand(
        "build", "Render every preset of the recipe directory into a content directory");
    build->add_option("--out", opt.outDir, "Content directory to write")->required();
    build->add_option("--recipes", opt.recipesDir, "Directory of preset recipes (*.json)")
        ->capture_default_str();
    build->add_option("--only", opt.only,
                      "Build only the preset with this label (the catalogue then lists only it)");
    build->add_option("--jobs,-j", opt.jobs, "Worker threads (default: one per core)")
        ->check(CLI::Range(1, 64));
    build->add_option("--font", opt.fontPath, "Bold font for the covers")->capture_default_str();
    build->add_flag("--quiet,-q", quiet, "Print nothing on success");

    std::string renderPreset, wavPath;
    size_t renderSound = 0;
    bool raw = false;
    CLI::App* render = app.add_subcommand(
        "render", "Render one sound of a recipe to a 16-bit WAV file, for listening");
    render->add_option("--recipes", opt.recipesDir, "Directory of preset recipes (*.json)")
        ->capture_default_str();
    render->add_option("--preset", renderPreset, "Preset label")->required();
    render->add_option("--sound", renderSound, "Sound id (0..47)")
        ->required()
        ->check(CLI::Range(0, 47));
    render->add_option("--wav", wavPath, "WAV file to write")->required();
    render->add_flag("--raw", raw, "Skip loudness mastering");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help requests arrive here too; exit() prints the fitting text and returns 0 for them,
        // nonzero for real parse errors.
        return app.exit(e);
    }
    try {
        if (render->parsed()) {
            auto recipes = padkit::LoadRecipes(opt.recipesDir, renderPreset);
            const auto& r = recipes.front();
            padkit::Stereo audio = padkit::RenderSound(r, renderSound);
            // A sound's own lufs wins; otherwise its block of six shares one target, so sound 13
            // uses loudness[2]. With --raw the audio is only measured.
            padkit::Loudness l =
                raw ? padkit::MeasureLoudness(audio)
                    : padkit::Master(
                          audio, r.sounds[renderSound].lufs.value_or(r.loudness[renderSound / 6]),
                          -1.0);
            WriteWav(wavPath, audio);
            std::cout << r.label << "/" << renderSound << " " << r.sounds[renderSound].name << ": "
                      << audio.Frames() << " frames, " << l.integrated << " LUFS, " << l.truePeak
                      << " dBTP\n";
            return 0;
        }
        // Exactly one subcommand is required, so reaching this point means build was chosen.
        padkit::BuildReport report = padkit::BuildContent(opt);
        if (!quiet)
            padkit::PrintReport(report, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "padkit: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// loopgrid: the app's entry point. Parses the command line, then runs the chosen
// subcommand (see Commands.h) or the app itself.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/App.h"
#include "app/AppOptions.h"
#include "app/AudioHost.h"
#include "app/Commands.h"
#include "core/QuoteText.h"
#include "core/WorkerPool.h"

namespace {

// A whole decimal number within lo..hi and nothing else (no sign, no spaces): from_chars
// reports an overflow where sscanf's %d would be undefined.
bool ParseWhole(std::string_view text, int lo, int hi, int* out) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars accepts a leading minus but neither a plus nor spaces, hence the separate test
    // for the minus. It also stops quietly at the first character that is no digit, so "540px" is
    // caught by comparing end with the end of the text. On failure *out is left alone.
    if (text.empty() || text[0] == '-' || ec != std::errc() || end != text.data() + text.size() ||
        v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Splits at the first x of either case: "540x960" gives 540 and 960. In "540x960x2" the second
// part is "960x2", which ParseWhole rejects. Both results are written only after both parts pass,
// so a bad size leaves the caller's defaults whole.
bool ParseSize(const std::string& text, int* w, int* h) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    int a = 0, b = 0;
    const std::string_view view(text);
    // With nothing before or after the x, substr gives an empty view, which ParseWhole rejects. An
    // x at the very end is still a valid start position for substr.
    if (!ParseWhole(view.substr(0, x), 64, 8192, &a) ||
        !ParseWhole(view.substr(x + 1), 64, 8192, &b))
        return false;
    *w = a;
    *h = b;
    return true;
}

bool ParseBuffer(const std::string& text, int* frames) {
    int n = 0;
    // The range only bounds the number, up to 1048576. Which sizes are accepted is decided by
    // AudioHost::IsBufferSize, so the list in the help and error texts has to agree with it.
    if (!ParseWhole(text, 1, 1 << 20, &n) || !app::AudioHost::IsBufferSize(n))
        return false;
    *frames = n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "LoopGrid: a grid of loop and one-shot pads locked to one beat clock, with "
        "performance effects, a mixer and recording to MP3.",
        "loopgrid"};
    cli.set_version_flag("--version", std::string("loopgrid ") + LOOPGRID_VERSION);

    // The options below are bound to these variables by reference and filled in by cli.parse, so
    // the variables must outlive that call.
    app::AppOptions options;
    // Kept as text because two numbers come out of one argument. An empty string means the option
    // was not given, and width and height then keep their values from AppOptions.
    std::string size;
    cli.add_flag("--headless", options.headless, "Render offscreen, without a window");
    cli.add_flag("--virtual-time", options.virtualTime,
                 "Advance a fixed 1/60 s per frame, as fast as possible");
    cli.add_flag("--dev", options.dev,
                 "Development environment: the ad network's start-up is not waited for");
    cli.add_option("--scene", options.scene,
                   "Open this scene first (a scene name, or a scene file ending in .json)");
    cli.add_option("--script", options.script, "Play scripted input from this JSON file")
        ->check(CLI::ExistingFile);
    cli.add_option("--snapshots", options.snapshots, "Directory for the script's snapshots");
    cli.add_option("--data-dir", options.dataDir, "Persistent data directory");
    cli.add_option("--content", options.content, "Content directory (presets and catalogue)")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--capture-audio", options.captureAudio,
                   "Write everything sent to the audio output to this WAV file");
    cli.add_option("--quit-after", options.quitAfter, "Quit after this many seconds")
        ->check(CLI::NonNegativeNumber);
    std::string buffer;
    cli.add_option("--buffer", buffer,
                   "Audio output buffer in frames: 64, 128, 256, 512 or 1024 (default: the "
                   "Preferences choice, else the smallest that runs without underruns)");
    cli.add_option("--midi", options.midi,
                   "MIDI controllers: auto (the ALSA sequencer, else a JACK server), alsa, "
                   "jack or off (default: auto in a window, off with --headless)")
        ->check(CLI::IsMember({"auto", "alsa", "jack", "off"}));
    cli.add_flag("--midi-clock", options.midiClock,
                 "Send MIDI clock (24 ticks a beat, Start, Stop) on the JACK port \"LoopGrid "
                 "Clock\" from the start (else as the stored midi_clock_out says; never with "
                 "--midi off)");
    // The default string is only shown in the help. It does not fill size, so the size that
    // applies without this option is the one in AppOptions, and the two have to be kept the same
    // by hand.
    cli.add_option("--window-size", size, "Window (or offscreen) size in pixels, WxH")
        ->default_str("540x960");

    std::vector<std::pair<CLI::App*, app::CommandRun>> commands;
    // Each command's setup adds its own options to its subcommand and returns the function that
    // runs it. That function is called only after parsing has succeeded. The CLI::App pointers
    // belong to cli, which has to live as long as this list.
    for (auto& info : app::RegisteredCommands()) {
        CLI::App* sub = cli.add_subcommand(info.name, info.description);
        commands.emplace_back(sub, info.setup(*sub));
    }
    // None or one: without a subcommand the app itself starts, and two in one call are a parse
    // error, so the loop below runs at most one command.
    cli.require_subcommand(0, 1);
    try {
        cli.parse(argc, argv);
        // These checks sit inside the try because ValidationError is a ParseError: a bad size is
        // then printed and turned into an exit code just like an unknown option. The requests for
        // help and version also arrive as ParseError, and cli.exit gives them the code 0.
        if (!size.empty() && !ParseSize(size, &options.width, &options.height))
            throw CLI::ValidationError("--window-size",
                                       "expected WxH between 64 and 8192, e.g. 540x960");
        if (!buffer.empty() && !ParseBuffer(buffer, &options.bufferFrames))
            throw CLI::ValidationError(
                "--buffer",
                "expected 64, 128, 256, 512 or 1024 frames, got " + core::QuoteText(buffer));
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    // Empty means that no subcommand was parsed. A plain int could not show this, since 0 is also
    // a command's result for success.
    std::optional<int> rc;
    for (auto& [sub, run] : commands)
        if (sub->parsed())
            rc = run();
    if (!rc)
        rc = app::App::Run(options);
    // Returning runs the static destructors: no worker may still be running a job then.
    // (A quit from the app's window ends the process inside App::Run instead.)
    core::WorkerPool::Shutdown();
    return *rc;
}

// `loopgrid render`: plays a timed performance on a preset offline and writes the
// recording (docs/render.md).

#include <iostream>
#include <memory>

#include "app/Commands.h"
#include "engine/OfflineRender.h"

namespace {

// Registers the command during static initialisation, through the constructor of this object. The
// lambda binds each option to a field of one RenderOptions, and the function it returns starts the
// render.
app::CommandRegistration g_render{
    "render", "Play a timed performance on a preset offline and write the recording as MP3",
    [](CLI::App& sub) -> app::CommandRun {
        // Shared because the options are filled in after this lambda has returned: CLI11 keeps
        // references to the fields, and the returned function's copy of the pointer keeps them
        // valid. Options not given leave the defaults of RenderOptions alone.
        auto o = std::make_shared<engine::RenderOptions>();
        sub.add_option("--preset", o->presetLabel, "Label of the preset to play")->required();
        sub.add_option("--performance", o->performancePath, "Performance file (JSON)")->required();
        sub.add_option("--out", o->outPath, "Where to write the MP3 recording")->required();
        sub.add_option("--wav", o->wavPath, "Also write the master output as a WAV file");
        sub.add_option("--stems", o->stemsDir,
                       "Also write the take's lossless master and one file per mixer channel "
                       "into this directory (<out>.master.wav, <out>.ch1.wav ...)");
        // Taken as plain text, like --quantize below: no list of permitted words is attached to
        // the option here.
        sub.add_option("--format", o->stemsFormat,
                       "Format of the --stems files: wav (32-bit float, default) or flac (24-bit)");
        sub.add_option("--content", o->contentDir,
                       "Content directory (default: next to the binary)");
        sub.add_option("--data-dir", o->dataDir, "Data directory (default: the normal one)");
        // A percentage, not a tempo in BPM: 50 asks for half the kit's tempo, 200 for twice.
        sub.add_option("--tempo", o->tempoPercent,
                       "Tempo in percent of the kit's (50..200; loops are time-stretched, pitch "
                       "kept); overrides the performance's \"tempo\"");
        sub.add_flag("--allow-missing-samples", o->allowMissingSamples,
                     "Render even when samples cannot be read or decoded (they stay silent)");
        sub.add_flag("--metronome", o->metronome, "Click on every beat (not recorded)");
        // Checked by the render itself, so an out-of-range volume is refused like any bad
        // input (exit 2, the range named).
        sub.add_option_function<float>(
            "--metronome-volume", [o](float v) { o->metronomeVolume = v; },
            "The metronome's volume, 0..1 (default 0.5)");
        // A separate flag from --metronome; giving one does not set the other here.
        sub.add_flag("--metronome-recorded", o->metronomeRecorded,
                     "The metronome is heard in the recording too");
        sub.add_flag("--count-in", o->countIn, "Recording waits one bar with the metronome");
        sub.add_flag("--bar-locked", o->barLocked,
                     "Recording starts and ends on bar lines (whole bars)");
        sub.add_option("--quantize", o->quantize,
                       "Where pressed loops start: none, beat, half-bar, bar (default), 2-bars "
                       "or 4-bars (overrides the performance file's \"quantize\")");
        // Runs after parsing, when the options are complete. The result of Run becomes the result
        // of the command, and the two streams are passed in, so the renderer is told where to
        // print.
        return [o]() { return engine::OfflineRender::Run(*o, std::cout, std::cerr); };
    }};

}  // namespace

/*
 * Turns files and folders into an installed kit. ImportKit checks the request, reads and measures
 * each sound, lets PlanKit assign pads and bars, converts and encodes the sounds in memory, then
 * writes a staging folder and commits it. Refusals from reading and planning are gathered and
 * thrown together before any conversion starts, and no file of the kit is written until every
 * placed sound is encoded. The lists sources, kit.sounds and bySound share one index, the sound's;
 * kit.pads and encoded go by pad number, and kit.pads leads from one to the other.
 */
#include "kits/KitImporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "content/Sha256.h"
#include "kits/AudioFile.h"
#include "kits/GridPrefab.h"
#include "kits/KitCover.h"
#include "kits/KitError.h"
#include "kits/KitName.h"
#include "kits/KitPlan.h"
#include "kits/KitStore.h"
#include "kits/Loudness.h"
#include "kits/OggEncoder.h"
#include "kits/Resample.h"

namespace kits {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Levels of the shipped kits' single sounds after their mix headroom (docs/padkit.md).
constexpr double kLoopLufs = -23.0;
constexpr double kOneshotLufs = -24.0;
constexpr double kCeilingDbtp = -1.0;
// Integrated loudness needs 400 ms blocks: shorter sounds are measured padded with silence.
constexpr double kMinMeasureSeconds = 0.4;
// Integrated loudness ignores blocks below -70 LUFS, so a reading this low means that next to
// nothing was heard.
constexpr double kSilentLufs = -69.0;
// For all the sounds of a kit together. Keep it a whole number of minutes, since the refusal text
// prints it divided by 60 and cut to an integer.
constexpr double kMaxKitSeconds = 900;

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The leading zero makes sample keys and file names sort in pad order: 3 gives "03".
std::string TwoDigits(int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", i);
    return buf;
}

// The file-name-safe form of a pad label for the sample's file ("Kick 2" -> "kick-2").
std::string Slug(const std::string& text) {
    std::string out;
    // Remembers that something other than a letter or digit was skipped. The dash is written only
    // when another letter or digit follows, so a run of signs gives one dash and none stands at
    // the start or end: "(Kick) 2!" becomes "kick-2".
    bool gap = false;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            if (gap && !out.empty())
                out += '-';
            gap = false;
            out += static_cast<char>(std::tolower(c));
        } else {
            gap = true;
        }
    }
    // Two labels can end up with the same slug, by the cut at 24 or by having no letters or
    // digits; the pad number in front of it keeps the file names apart.
    return out.empty() ? "sound" : out.substr(0, 24);
}

Stereo Padded(const Stereo& s, size_t frames) {
    Stereo out = s;
    if (out.Frames() < frames)
        out.Resize(frames);
    return out;
}

double LoudnessOf(const Stereo& s, int rate) {
    // The extra frame makes up for the cast rounding down: at 48000 Hz the least length is 19201
    // frames.
    const auto minFrames = static_cast<size_t>(kMinMeasureSeconds * rate) + 1;
    // The conditional yields a temporary in both cases, copying `s` when it is long enough, and
    // the const reference keeps that temporary alive to the end of the function.
    const Stereo& measured = s.Frames() < minFrames ? Padded(s, minFrames) : s;
    std::vector<float> inter(measured.Frames() * 2);
    for (size_t i = 0; i < measured.Frames(); ++i) {
        inter[2 * i] = measured.l[i];
        inter[2 * i + 1] = measured.r[i];
    }
    return MeasureLoudness(inter.data(), measured.Frames(), 2, rate, false).integrated;
}

// Loudness to the target with the true-peak ceiling (padkit's mastering), short sounds
// measured padded (the gain and the knee are memoryless, so cutting the padding off again
// leaves the sound exactly as mastered).
void Normalise(Stereo& s, double target) {
    // The length is noted first so that the padding can be cut off to the frame, which a loop of
    // whole bars depends on. The minimum is reckoned at the kit rate, so the sound must have been
    // resampled before it comes here.
    const size_t frames = s.Frames();
    const auto minFrames = static_cast<size_t>(kMinMeasureSeconds * kKitRate) + 1;
    if (frames >= minFrames) {
        Master(s, target, kCeilingDbtp);
        return;
    }
    Stereo padded = Padded(s, minFrames);
    Master(padded, target, kCeilingDbtp);
    padded.Resize(frames);
    s = std::move(padded);
}

// Derives an Ogg stream serial from the kit label and an id, so that the same kit gets the same
// serials again. The multiplier is odd, so different small ids under one label cannot collide, and
// the mask keeps the result from being negative.
int Serial(const std::string& label, int id) {
    uint32_t h = 2166136261u;
    for (unsigned char c : label) {
        h ^= c;
        h *= 16777619u;
    }
    h ^= static_cast<uint32_t>(id) * 2654435761u;
    return static_cast<int>(h & 0x7fffffff);
}

std::string Percent(double fraction) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.2f %%", fraction * 100.0);
    return buf;
}

// One accepted file. The decoded audio stays in memory until the import ends, and `lufs` is the
// level of the file as read, before any conversion.
struct Source {
    fs::path path;
    AudioFile audio;
    double lufs = 0;
};

// Size and hash are taken from `bytes`, so pass the very buffer that was written to `location`;
// serialising the JSON a second time would be a needless risk of a mismatch.
ordered_json Asset(const std::string& key, const char* kind, const std::string& label,
                   const std::string& location, const std::vector<uint8_t>& bytes) {
    ordered_json e;
    e["key"] = key;
    e["kind"] = kind;
    e["labels"] = {label};
    e["location"] = location;
    e["size"] = bytes.size();
    e["sha256"] = content::Sha256::Hex(bytes.data(), bytes.size());
    return e;
}

std::vector<uint8_t> Bytes(const ordered_json& j) {
    const std::string text = j.dump(2) + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The effect pads of an imported kit: the shipped kits' set.
std::vector<GridFxPad> DefaultFxPads() {
    // The note length and its modifier are stored apart: "1/8." is 0.125 with 1.5, and "1/8T" is
    // 0.125 with 0.66667.
    auto timed = [](const char* type, const char* text, double note, double mod) {
        ordered_json f = {{"Text", text},
                          {"TempoSync", true},
                          {"TimeMs", 0.0},
                          {"measurementValue", note},
                          {"modValue", mod}};
        return GridFxPad{type, f, text};
    };
    auto delay = [&](const char* text, double note, double mod, double feedback, double mix) {
        GridFxPad p = timed("DelayFxPadAsset", text, note, mod);
        p.fields["Feedback"] = feedback;
        p.fields["Mix"] = mix;
        return p;
    };
    auto plain = [](const char* type, const char* text, ordered_json rest) {
        ordered_json f = {{"Text", text}};
        for (auto& [k, v] : rest.items())
            f[k] = v;
        return GridFxPad{type, f, text};
    };
    // The order is the order on the grid. BuildGridPrefab takes two effects per run, so entries 2n
    // and 2n + 1 go to run n, and it throws if the list is not exactly 16 long.
    return {
        delay("DELAY 1/8.", 0.125, 1.5, 0.45, 0.35),
        delay("DELAY 1/4", 0.25, 1.0, 0.35, 0.3),
        timed("StutterPadAsset", "STUTTER 1/16", 0.0625, 1.0),
        timed("StutterPadAsset", "STUTTER 1/8", 0.125, 1.0),
        timed("TremoloFxPadAsset", "TREMOLO 1/8", 0.125, 1.0),
        timed("TremoloFxPadAsset", "TREMOLO 1/16", 0.0625, 1.0),
        plain("LpfFxPadAsset", "LPF SWEEP", {{"LpfFreq", 400.0}, {"Sweep", true}}),
        plain("LpfFxPadAsset", "LPF 1.2K", {{"LpfFreq", 1200.0}, {"Sweep", false}}),
        plain("FlangerFxPadAsset", "FLANGER", {{"Rate", 0.3}, {"Depth", 0.7}, {"Mix", 0.5}}),
        plain("DistortionFxPadAsset", "DISTORT", {{"Gain", 0.8}}),
        plain("PitchFxPadAsset", "PITCH DOWN", {{"Pitch", 0.5}, {"Sweep", true}}),
        plain("PitchFxPadAsset", "PITCH UP", {{"Pitch", 2.0}, {"Sweep", true}}),
        delay("DELAY 1/8T", 0.125, 0.66667, 0.4, 0.3),
        timed("StutterPadAsset", "STUTTER 1/32", 0.03125, 1.0),
        plain("FlangerFxPadAsset", "FLANGER FAST", {{"Rate", 2.0}, {"Depth", 0.5}, {"Mix", 0.6}}),
        delay("DELAY 1/2", 0.5, 1.0, 0.55, 0.3),
    };
}

}  // namespace

// Keeps the order of the inputs and puts a folder's files in name order at the folder's place.
// Folders are not searched deeper, and their files are filtered by extension; a file named
// directly is taken whatever its extension, leaving the judgement to the reader. The order matters
// later, since the time left for a sound depends on those before it.
std::vector<fs::path> CollectSoundFiles(const std::vector<fs::path>& inputs) {
    std::vector<fs::path> files;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        // The resolved path serves only to spot duplicates, so a file given both by itself and
        // through its folder, or through a symlink, counts once. The path as given is what gets
        // returned.
        fs::path key = fs::weakly_canonical(p, ec);
        if (ec)
            key = p;
        if (seen.insert(key).second)
            files.push_back(p);
    };
    for (const fs::path& in : inputs) {
        std::error_code ec;
        const fs::file_status st = fs::status(in, ec);
        if (ec || !fs::exists(st))
            throw KitError(in.string() + ": no such file or folder");
        if (!fs::is_directory(st)) {
            add(in);
            continue;
        }
        std::vector<fs::path> found;
        // A failed step sets `ec` and ends the loop, so the check after it tells a listing that
        // broke off from one that was complete.
        for (fs::directory_iterator it(in, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.' || FormatOfName(it->path()).empty())
                continue;
            // A separate error code, so that a failed query on one entry does not end the listing.
            std::error_code fe;
            if (fs::is_directory(it->path(), fe))
                continue;
            found.push_back(it->path());
        }
        if (ec)
            throw KitError(in.string() + ": cannot be listed: " + ec.message());
        if (found.empty())
            throw KitError(in.string() +
                           ": no sound files (.wav .flac .ogg .aif .aiff .mp3) in this folder");
        // Names that differ only in case are ordered by their exact spelling. Without that
        // tie-break "Kick.wav" and "kick.wav" would compare equal, and std::sort could leave them
        // either way round.
        std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
            const std::string la = Lower(a.filename().string()), lb = Lower(b.filename().string());
            return la != lb ? la < lb : a.filename() < b.filename();
        });
        for (const auto& f : found)
            add(f);
    }
    return files;
}

ImportResult ImportKit(const ImportRequest& request) {
    auto progress = [&](double f, const std::string& what) {
        if (request.progress)
            request.progress(f, what);
    };
    const std::string problem = KitName::Problem(request.name);
    if (!problem.empty())
        throw KitError("kit name \"" + request.name + "\": " + problem);
    // A tempo of 0 skips the range check and goes to PlanKit as it is; the layout that comes back
    // holds the tempo used and whether it was estimated.
    if (request.bpm != 0 && (request.bpm < kMinBpm || request.bpm > kMaxBpm))
        throw KitError("--bpm must be within " + std::to_string(kMinBpm) + ".." +
                       std::to_string(kMaxBpm) + ", got " + std::to_string(request.bpm));
    const std::string label = KitName::LabelOf(request.name);
    const KitStore store(request.kitsDir.empty() ? KitStore::DefaultDir() : request.kitsDir);
    store.RemoveLeftovers();
    // Asked before any file is read, so a clash costs no decoding. The label is what is compared,
    // so two different names that give the same label clash too.
    if (store.Exists(label))
        throw KitError("a kit named \"" + request.name + "\" (" + label +
                       ") exists already: delete it first, or choose another name");

    const std::vector<fs::path> files = CollectSoundFiles(request.inputs);
    if (files.empty())
        throw KitError("no sound files to import");
    if (files.size() > kPads) {
        std::string list;
        for (const auto& f : files)
            list += "\n  " + f.filename().string();
        throw KitError("cannot import " + std::to_string(files.size()) +
                       " sounds: a kit has 48 pads. The files:" + list);
    }

    ImportResult result;
    result.label = label;
    result.name = request.name;
    std::vector<std::string> refused;
    std::vector<Source> sources;
    // The kit's sounds together: what the import holds in memory while it works, and
    // what the engine keeps decoded.
    double total = 0;
    // One bad file does not stop the loop: its reason is kept and the next file is read, so the
    // user learns of all the refusals at once.
    for (size_t i = 0; i < files.size(); ++i) {
        progress(0.4 * static_cast<double>(i) / files.size(),
                 "reading " + files[i].filename().string());
        try {
            AudioFileLimits limits;
            // Tightens the limit once less than a file's usual maximum is left. After 400 s of
            // sounds, 500 s remain of 900, so the next file may last 500 s instead of 600 and is
            // refused with the reason that fits.
            if (kMaxKitSeconds - total < limits.maxSeconds) {
                limits.maxSeconds = std::max(0.0, kMaxKitSeconds - total);
                limits.lengthRule = "with the sounds before it, the kit would last more than " +
                                    std::to_string(static_cast<int>(kMaxKitSeconds / 60)) +
                                    " minutes in all";
            }
            Source s{files[i], ReadAudioFile(files[i], limits), 0};
            total += s.audio.Seconds();
            s.lufs = LoudnessOf(s.audio.sound, s.audio.rate);
            if (s.lufs <= kSilentLufs)
                throw KitError(files[i].filename().string() + ": is silent");
            for (auto& w : s.audio.warnings)
                result.warnings.push_back(w);
            sources.push_back(std::move(s));
        } catch (const KitError& e) {
            // A KitError already starts with the file's name; the handler below adds the name for
            // other exceptions.
            refused.push_back(e.what());
        } catch (const std::exception& e) {
            refused.push_back(files[i].filename().string() + ": " + e.what());
        }
    }

    std::vector<PlanInput> plan;
    for (const auto& s : sources)
        plan.push_back({s.path.filename().string(), s.audio.Seconds()});
    // The plan sees only names and lengths, in the order of `sources`, and its sounds are looked
    // up by that same index from here on.
    const KitLayout kit = PlanKit(plan, request.bpm);
    for (const auto& p : kit.sounds) {
        if (p.role == Role::Refused)
            refused.push_back(p.reason);
        if (!p.notice.empty())
            result.notices.push_back(p.notice);
    }
    if (!refused.empty()) {
        std::string list;
        for (const auto& r : refused)
            list += "\n  " + r;
        throw KitError("cannot import the kit: " + std::to_string(refused.size()) + " of " +
                       std::to_string(files.size()) + " files refused:" + list);
    }
    result.bpm = kit.bpm;
    result.bpmEstimated = kit.estimated;

    // Each sound at the kits' rate, loops to whole bars to the frame, loudness set.
    const size_t bar = BarFrames(kit.bpm);
    // Holds each encoded file by pad number; a pad without a sound keeps an empty entry.
    std::vector<std::vector<uint8_t>> encoded(kPads);
    std::vector<ImportedSound> bySound(sources.size());
    size_t done = 0;
    for (size_t pad = 0; pad < kPads; ++pad) {
        const int index = kit.pads[pad];
        if (index < 0)
            continue;
        const Source& src = sources[index];
        const PlannedSound& p = kit.sounds[index];
        // Reading fills the progress from 0 to 0.4, this loop from 0.4 to 0.9, and writing the
        // rest.
        progress(0.4 + 0.5 * static_cast<double>(done++) / sources.size(),
                 "making " + src.path.filename().string());
        ImportedSound& info = bySound[index];
        info.file = src.path.filename().string();
        info.label = p.label;
        info.pad = static_cast<int>(pad);
        info.loop = p.role == Role::Loop;
        info.bars = p.bars;
        info.seconds = src.audio.Seconds();
        info.lufs = src.lufs;
        try {
            Stereo sound;
            // The length the sound would have at the kit rate with its duration unchanged. It
            // stays a fraction here, so that the comparison with the target is not blurred by
            // rounding.
            const double atKitRate =
                static_cast<double>(src.audio.sound.Frames()) * kKitRate / src.audio.rate;
            if (info.loop) {
                const size_t target = static_cast<size_t>(p.bars) * bar;
                // How far the loop is from whole bars: 176000 frames against a target of 176400 is
                // about -0.0023, or 0.23 % short. Within the tolerance it is resampled straight to
                // the target, which shifts the pitch by that same small share. Beyond it, the
                // sound is first brought to the kit rate at its own length and then stretched.
                const double off = atKitRate / static_cast<double>(target) - 1.0;
                if (std::fabs(off) <= kResampleTolerance) {
                    sound = ResampleTo(src.audio.sound, target, true);
                    if (src.audio.sound.Frames() != target)
                        info.change = "resampled";
                } else {
                    const Stereo at44 = ResampleTo(
                        src.audio.sound, static_cast<size_t>(std::llround(atKitRate)), true);
                    sound = StretchTo(at44, target, kKitRate);
                    // The ratio is the reverse of `off`, so a plus sign means the loop was made
                    // longer: 100000 frames stretched to 105000 reads "+5.00 %".
                    info.change =
                        "stretched " + Percent(static_cast<double>(target) / atKitRate - 1.0);
                }
                ++result.loops;
            } else {
                // A one-shot keeps its duration, and one already at the kit rate is taken over
                // unchanged. The lower bound of one frame matters for a single frame at more than
                // twice the kit rate, which would otherwise round to none.
                sound = src.audio.rate == kKitRate
                            ? src.audio.sound
                            : ResampleTo(
                                  src.audio.sound,
                                  std::max<size_t>(1, static_cast<size_t>(std::llround(atKitRate))),
                                  false);
                if (src.audio.rate != kKitRate)
                    info.change = "resampled";
                ++result.oneshots;
            }
            Normalise(sound, info.loop ? kLoopLufs : kOneshotLufs);
            encoded[pad] =
                EncodeOggVorbis(sound, Serial(label, static_cast<int>(pad)), 0.5f, info.loop);
        } catch (const std::exception& e) {
            // Unlike a refusal while reading, a failed conversion ends the import at once. No
            // staging folder exists yet, so there is nothing to clear away.
            throw KitError(info.file + ": cannot be converted: " + e.what());
        }
    }
    for (auto& s : bySound)
        result.sounds.push_back(s);
    // The list was built in the order of the files; the caller gets it in pad order.
    std::sort(result.sounds.begin(), result.sounds.end(),
              [](const ImportedSound& a, const ImportedSound& b) { return a.pad < b.pad; });

    // The files of the kit, in a staging folder that is renamed into place when whole.
    progress(0.9, "writing the kit");
    // Made outside the try block, because the handlers below remove this folder and need its path.
    const fs::path staging = store.NewStagingDir(label);
    try {
        DurableWriter out{request.beforeWrite};
        fs::create_directory(staging / "samples");
        ordered_json assets = ordered_json::array();
        GridContent grid;
        grid.label = label;
        grid.fx = DefaultFxPads();
        ordered_json manifest;
        manifest["label"] = label;
        manifest["bpm"] = kit.bpm;
        manifest["imported"] = true;
        ordered_json samples = ordered_json::array();
        bool needSilence = false;
        for (size_t pad = 0; pad < kPads; ++pad) {
            const int index = kit.pads[pad];
            if (index < 0) {
                needSilence = true;
                // An inert pad still gets its entries: BuildGridPrefab demands 48 sounds, and both
                // lists go by pad number. All such pads share one key, so a single silent file,
                // written after the loop, serves them.
                grid.sounds.push_back({label + "/sample/silence", "", false, true});
                samples.push_back({{"id", pad},
                                   {"key", label + "/sample/silence"},
                                   {"type", "ONESHOT"},
                                   {"name", ""}});
                continue;
            }
            const PlannedSound& p = kit.sounds[index];
            const bool loop = p.role == Role::Loop;
            const std::string key = label + "/sample/" + TwoDigits(static_cast<int>(pad));
            // Relative to the kit's folder, so it still holds after the staging folder is renamed.
            // Pad 3 labelled "Kick 2" gives "samples/03-kick-2.ogg".
            const std::string location =
                "samples/" + TwoDigits(static_cast<int>(pad)) + "-" + Slug(p.label) + ".ogg";
            out.Write(staging / location, encoded[pad]);
            assets.push_back(Asset(key, "bytes", label, location, encoded[pad]));
            grid.sounds.push_back({key, p.label, loop, false});
            ordered_json s = {{"id", pad},
                              {"key", key},
                              {"type", loop ? "LOOP" : "ONESHOT"},
                              {"name", p.label},
                              {"source", sources[index].path.filename().string()}};
            if (loop)
                s["bars"] = p.bars;
            samples.push_back(s);
        }
        if (needSilence) {
            // Inert pads play this: a tenth of a second of silence.
            const std::vector<uint8_t> silence =
                EncodeOggVorbis(Stereo(kKitRate / 10), Serial(label, 99), 0.1f, false);
            out.Write(staging / "samples/silence.ogg", silence);
            assets.push_back(
                Asset(label + "/sample/silence", "bytes", label, "samples/silence.ogg", silence));
            result.inert = static_cast<int>(std::count(kit.pads.begin(), kit.pads.end(), -1));
        }
        manifest["samples"] = samples;

        const std::vector<uint8_t> gridBytes = Bytes(BuildGridPrefab(grid));
        out.Write(staging / "grid.json", gridBytes);
        assets.push_back(Asset(label + "/grid", "prefab", label, "grid.json", gridBytes));

        const std::vector<uint8_t> cover =
            RenderKitCover(request.name, kit.bpm, result.loops, result.oneshots).PngBytes();
        out.Write(staging / "cover.png", cover);
        assets.push_back(Asset(label + "/cover", "image", label, "cover.png", cover));

        // The parts refer to each other by asset key, not by file name; the catalogue is what maps
        // a key to its file.
        ordered_json meta;
        meta["Label"] = label;
        meta["PresetName"] = request.name;
        meta["Cover"] = label + "/cover";
        meta["PadGrid"] = label + "/grid";
        meta["Bpm"] = kit.bpm;
        const std::vector<uint8_t> metaBytes = Bytes(meta);
        out.Write(staging / "meta.json", metaBytes);
        assets.push_back(Asset(label + "/meta", "settings", label, "meta.json", metaBytes));

        // The manifest is written beside the assets but gets no entry in the catalogue.
        out.Write(staging / "manifest.json", Bytes(manifest));
        DurableWriter::SyncDir(staging / "samples");
        // The catalogue last: a folder without one is never a kit.
        ordered_json catalog;
        catalog["version"] = 1;
        catalog["assets"] = assets;
        out.Write(staging / "catalog.json", Bytes(catalog));
        store.Commit(staging, label);
    } catch (const KitError&) {
        // The error code keeps a failed clean-up from throwing and hiding the error that led here.
        // A KitError goes on with its own text, while other exceptions are wrapped in one below,
        // so the caller sees a single type from this block.
        std::error_code ec;
        fs::remove_all(staging, ec);
        throw;
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove_all(staging, ec);
        throw KitError(std::string("cannot write the kit: ") + e.what());
    }
    result.dir = store.Dir() / label;
    progress(1.0, "done");
    return result;
}

}  // namespace kits

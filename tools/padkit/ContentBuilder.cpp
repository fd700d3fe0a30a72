/*
 * Turns a folder of preset recipes into a content tree: encoded samples, grids, covers, metadata,
 * a contact sheet, house ads and a hashed catalogue. LoadRecipes fixes the preset order;
 * BuildContent then runs three passes on a thread pool (render and master, kit headroom, encode)
 * and writes the files on one thread. The passes share pre-sized slots indexed by preset and
 * sound, so jobs need no lock for their results, but each pass must finish before the next starts.
 * The returned BuildReport carries the measured figures that PrintReport lays out as a table.
 */
#include "ContentBuilder.h"

#include <openssl/evp.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "CoverArt.h"
#include "GridWriter.h"
#include "HouseAds.h"
#include "KitPeak.h"
#include "Mastering.h"
#include "OggEncoder.h"
#include "SoundRenderer.h"

namespace padkit {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Peak limit for a single sound, passed to Master. The kit's mix is held to the lower limit below.
constexpr double kCeilingDbtp = -1.0;
// The loudest one-loop-per-channel mix's true peak before encoding: 0.5 dB under the
// -1 dBTP the shipped (decoded) kits keep, for the lossy codec's overshoot.
constexpr double kMixCeilingDbtp = -1.5;
// Sounds are grouped six to a channel by index, so eight channels cover sounds 0 to 47 in the mix
// measurement.
constexpr size_t kMixerChannels = 8;

// Decaying tails (reverbs, filters, envelopes) end in denormal numbers, which the FPU
// handles very slowly; flushing them to zero changes nothing audible and is the same on
// every run.
void FlushDenormals() {
#if defined(__SSE__)
    // The control register belongs to the calling thread, which is why each pool worker calls this
    // for itself. Builds without SSE skip it.
    _mm_setcsr(_mm_getcsr() | 0x8040);  // FTZ | DAZ
#endif
}

// Writes to a temporary file beside the target and renames it into place, so a failed write leaves
// the previous file as it was. Missing parent folders are created first.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    fs::path tmp = path;
    // Appends to the file name, as in grid.json.tmp. Staying in the same folder keeps the rename
    // within one file system.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error(path.string() + ": cannot be written");
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Buffered data may only fail when it reaches the disk. Flushing here turns that into an
        // exception; the destructor would swallow it. The block then closes the file before the
        // rename.
        if (!out.flush())
            throw std::runtime_error(path.string() + ": cannot be written");
    }
    fs::rename(tmp, path);
}

// Gives the text as bytes so that the same buffer can be written and hashed. ordered_json keeps
// keys in insertion order, so equal input gives equal bytes.
std::vector<uint8_t> JsonBytes(const ordered_json& j) {
    std::string s = j.dump(2) + "\n";
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be read");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Pads to two digits: 7 becomes "07" and 12 stays "12", so names below 100 sort in numeric order.
std::string Two(size_t i) {
    return (i < 10 ? "0" : "") + std::to_string(i);
}

struct CatalogEntry {
    std::string key, kind, label, location;
    size_t size = 0;
    std::string sha;
};

ordered_json CatalogJson(const std::vector<CatalogEntry>& entries) {
    ordered_json assets = ordered_json::array();
    for (const auto& e : entries) {
        ordered_json a;
        a["key"] = e.key;
        a["kind"] = e.kind;
        // An entry without a label gets an empty array, and one with a label gets an array of one,
        // so readers find the same type either way.
        a["labels"] = e.label.empty() ? ordered_json::array() : ordered_json::array({e.label});
        a["location"] = e.location;
        a["size"] = e.size;
        a["sha256"] = e.sha;
        assets.push_back(a);
    }
    ordered_json root;
    root["version"] = 1;
    root["assets"] = assets;
    return root;
}

}  // namespace

// Returns the digest as 64 lower-case hex digits, two per byte. The width applies to one output
// only, so it is set again inside the loop; the cast to int prints a number instead of a
// character, so a byte of 10 gives "0a".
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::ostringstream s;
    for (unsigned i = 0; i < len; ++i)
        s << std::hex << std::setw(2) << std::setfill('0') << int(md[i]);
    return s.str();
}

// An FNV-1a hash of text such as "label/3", relying on unsigned wrap-around. It depends only on
// label and index, so a rebuild gives a sound the same serial. Clearing the top bit keeps the
// value non-negative when BuildContent casts it to int.
uint32_t StreamSerial(const std::string& label, size_t soundIndex) {
    uint32_t h = 2166136261u;
    std::string s = label + "/" + std::to_string(soundIndex);
    for (char c : s)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h & 0x7FFFFFFFu;
}

// Parses the whole folder before applying the filter, so a faulty recipe or a repeated label stops
// the build even when only another preset was asked for.
std::vector<PresetRecipe> LoadRecipes(const std::string& dir, const std::string& only) {
    if (!fs::is_directory(dir))
        throw RecipeError(dir + ": recipe directory not found");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".json")
            files.push_back(e.path());
    // Directory iteration has no defined order; sorting makes the file reported in an error the
    // same on each run.
    std::sort(files.begin(), files.end());
    std::vector<PresetRecipe> recipes;
    for (const auto& f : files) {
        PresetRecipe r = ParseRecipe(f.string());
        // Labels name the output folders and prefix the catalogue keys, so two presets with one
        // label would overwrite each other.
        for (const auto& other : recipes)
            if (other.label == r.label)
                throw RecipeError(f.filename().string() + ": label: \"" + r.label +
                                  "\" is also the label of " + other.file);
        recipes.push_back(std::move(r));
    }
    // Recipes with equal order values fall back to the label, which is unique by now, so the
    // sequence is fully determined.
    std::stable_sort(recipes.begin(), recipes.end(), [](const auto& a, const auto& b) {
        return a.order != b.order ? a.order < b.order : a.label < b.label;
    });
    if (!only.empty()) {
        auto it = std::find_if(recipes.begin(), recipes.end(),
                               [&](const auto& r) { return r.label == only; });
        if (it == recipes.end())
            throw RecipeError("--only: no recipe has the label \"" + only + "\"");
        // The iterator points into the vector, so the recipe is copied out before clear() destroys
        // it.
        PresetRecipe r = *it;
        recipes.clear();
        recipes.push_back(std::move(r));
    }
    if (recipes.empty())
        throw RecipeError(dir + ": no recipes (*.json) found");
    return recipes;
}

// Builds everything and returns the report, or throws on the first failure. Files are written only
// after the three pool passes have succeeded, so an error while rendering or encoding leaves
// earlier output files untouched.
BuildReport BuildContent(const BuildOptions& opt) {
    auto t0 = std::chrono::steady_clock::now();
    BuildReport report;
    report.recipes = LoadRecipes(opt.recipesDir, opt.only);
    const fs::path out = opt.outDir;
    fs::create_directories(out);

    // Render and master every sound of every preset on a pool of threads, then set each
    // kit's mix headroom, then encode on the pool again. Each job owns its seed and its
    // output slot, so the result does not depend on the schedule.
    struct Job {
        size_t preset, sound;
    };
    std::vector<Job> jobs;
    report.presets.resize(report.recipes.size());
    std::vector<std::vector<Stereo>> audio(report.recipes.size());
    for (size_t p = 0; p < report.recipes.size(); ++p) {
        // A pointer into report.recipes, so that vector must not grow or be reordered from here
        // on.
        report.presets[p].recipe = &report.recipes[p];
        // Sized before the threads start. Workers then write to separate elements of vectors that
        // no longer move.
        report.presets[p].sounds.resize(report.recipes[p].sounds.size());
        audio[p].resize(report.recipes[p].sounds.size());
        for (size_t s = 0; s < report.recipes[p].sounds.size(); ++s)
            jobs.push_back({p, s});
    }
    // Longest first keeps the threads busy to the end.
    std::stable_sort(jobs.begin(), jobs.end(), [&](const Job& a, const Job& b) {
        return SoundFrames(report.recipes[a.preset], report.recipes[a.preset].sounds[a.sound]) >
               SoundFrames(report.recipes[b.preset], report.recipes[b.preset].sounds[b.sound]);
    });
    // Guards the first stored exception and also keeps the timing lines from mixing.
    std::mutex errMutex;
    const bool timing = std::getenv("PADKIT_TIMING") != nullptr;
    // hardware_concurrency may return 0 when the count is unknown; the clamp raises that to one
    // thread and caps large requests at 64.
    int threads = opt.jobs > 0 ? opt.jobs : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 64);
    auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // Runs job(i) for i in 0..count-1 on the pool; the first failure stops it and is
    // rethrown.
    auto runPool = [&](size_t count, const std::function<void(size_t)>& job) {
        std::atomic<size_t> next{0};
        std::exception_ptr error;
        auto worker = [&] {
            FlushDenormals();
            for (;;) {
                // The atomic counter hands an index to exactly one worker, whichever is free next,
                // so uneven jobs spread themselves out.
                size_t j = next.fetch_add(1);
                if (j >= count)
                    return;
                // An exception leaving a thread's function would end the process, so it is kept
                // here and rethrown on the calling thread.
                try {
                    job(j);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(errMutex);
                    if (!error)
                        error = std::current_exception();
                    // Pushes the counter to the end so that workers find no further index. Jobs
                    // already running still finish.
                    next = count;
                }
            }
        };
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(worker);
        // The workers hold references to next, error and the job, so they must be joined before
        // this scope ends. After that, error can be read without the lock.
        for (auto& t : pool)
            t.join();
        if (error)
            std::rethrow_exception(error);
    };

    runPool(jobs.size(), [&](size_t j) {
        const PresetRecipe& r = report.recipes[jobs[j].preset];
        const size_t s = jobs[j].sound;
        const SoundSpec& spec = r.sounds[s];
        auto jobStart = std::chrono::steady_clock::now();
        Stereo& sound = audio[jobs[j].preset][s];
        sound = RenderSound(r, s);
        auto rendered = std::chrono::steady_clock::now();
        // A sound's own loudness wins; otherwise its channel's target applies. Sound 13 gives 13 /
        // 6 = 2, the third entry.
        double target = spec.lufs.value_or(r.loudness[s / 6]);
        Loudness l = Master(sound, target, kCeilingDbtp);
        SoundResult& res = report.presets[jobs[j].preset].sounds[s];
        res.name = spec.name;
        res.loop = spec.loop;
        res.frames = sound.Frames();
        res.lufs = l.integrated;
        res.truePeak = l.truePeak;
        if (timing) {
            std::lock_guard<std::mutex> lock(errMutex);
            std::fprintf(stderr, "timing %s/%02zu %-14s render %6.0f ms  master %5.0f ms\n",
                         r.label.c_str(), s, spec.name.c_str(), ms(jobStart, rendered),
                         ms(rendered, std::chrono::steady_clock::now()));
        }
        // The key uses the index alone while the file name also carries the sound's name. Renaming
        // sound 7 changes its location but keeps the key ending in "/sample/07".
        res.key = r.label + "/sample/" + Two(s);
        std::string file = Two(s) + "-" + spec.name + ".ogg";
        res.location = r.remote ? "remote://presets/" + r.label + "/samples/" + file
                                : "presets/" + r.label + "/samples/" + file;
    });

    // Each sound is mastered on its own, but loops are played together: the loudest mix of
    // one loop per channel must keep its true peak under the mix ceiling before the
    // engine's limiter, which then only catches what the effects add. One gain for the
    // whole kit keeps the balance the loudness targets set.
    runPool(report.presets.size(), [&](size_t p) {
        auto start = std::chrono::steady_clock::now();
        PresetResult& pr = report.presets[p];
        std::vector<std::vector<const Stereo*>> channels(kMixerChannels);
        // Only loops count towards the mix, and sounds from 48 on fall outside the eight channels.
        // The gain below still applies to the whole kit, one-shots included.
        for (size_t s = 0; s < audio[p].size(); ++s)
            if (pr.sounds[s].loop && s / 6 < channels.size())
                channels[s / 6].push_back(&audio[p][s]);
        const KitPeak before = LoudestCombination(channels);
        pr.mixPeakBefore = before.truePeakDb;
        // Only ever lowers the level. A mix peaking at 0.5 dBTP gets -1.5 - 0.5 = -2 dB and ends
        // at -1.5; one peaking at -3 would allow +1.5, which min() turns into 0.
        const double gainDb = std::min(0.0, kMixCeilingDbtp - before.truePeakDb);
        pr.mixGainDb = gainDb;
        pr.mixPeak = before.truePeakDb + gainDb;
        const float gain = static_cast<float>(DbToGain(gainDb));
        if (gainDb < 0) {
            for (size_t s = 0; s < audio[p].size(); ++s) {
                for (size_t i = 0; i < audio[p][s].Frames(); ++i) {
                    audio[p][s].l[i] *= gain;
                    audio[p][s].r[i] *= gain;
                }
                // A fixed gain moves loudness and peak by the same number of decibels, so the
                // stored figures are shifted instead of measured again.
                pr.sounds[s].lufs += gainDb;
                pr.sounds[s].truePeak += gainDb;
            }
        }
        if (timing) {
            std::lock_guard<std::mutex> lock(errMutex);
            std::fprintf(stderr, "timing %s mix peak %.2f dBTP, kit gain %.2f dB, %.0f ms\n",
                         pr.recipe->label.c_str(), before.truePeakDb, gainDb,
                         ms(start, std::chrono::steady_clock::now()));
        }
    });

    // Encoding needs its own pass because a kit's gain is known only once its loops have been
    // measured together.
    runPool(jobs.size(), [&](size_t j) {
        const PresetRecipe& r = report.recipes[jobs[j].preset];
        const size_t s = jobs[j].sound;
        auto start = std::chrono::steady_clock::now();
        Stereo& sound = audio[jobs[j].preset][s];
        SoundResult& res = report.presets[jobs[j].preset].sounds[s];
        res.bytes = EncodeOggVorbis(sound, static_cast<int>(StreamSerial(r.label, s)), 0.5f,
                                    r.sounds[s].loop);
        // Releases the uncompressed audio as soon as it is encoded, which keeps memory down while
        // other sounds wait.
        sound = Stereo();
        if (timing) {
            std::lock_guard<std::mutex> lock(errMutex);
            std::fprintf(stderr, "timing %s/%02zu %-14s encode %5.0f ms\n", r.label.c_str(), s,
                         r.sounds[s].name.c_str(), ms(start, std::chrono::steady_clock::now()));
        }
    });

    std::vector<CatalogEntry> catalog;
    // Size and hash come from the buffer passed in, so callers must hand over exactly the bytes
    // that are in the file.
    auto addAsset = [&](const std::string& key, const std::string& kind, const std::string& label,
                        const std::string& location, const std::vector<uint8_t>& bytes) {
        catalog.push_back({key, kind, label, location, bytes.size(), Sha256Hex(bytes)});
    };
    // Filled in step with coverRecipes: the same index means the same preset in both.
    std::vector<Raster> covers;
    std::vector<const PresetRecipe*> coverRecipes;
    ordered_json metaList = ordered_json::array();

    for (auto& pr : report.presets) {
        const PresetRecipe& r = *pr.recipe;
        fs::path presetDir = out / "presets" / r.label;
        fs::path sampleDir =
            r.remote ? out / "remote" / "presets" / r.label / "samples" : presetDir / "samples";
        // Samples of an older build (renamed sounds, a preset that moved) must not linger.
        fs::remove_all(presetDir / "samples");
        // Both possible sample places are cleared, whichever one the preset uses now, so switching
        // between remote and local leaves no second copy.
        fs::remove_all(out / "remote" / "presets" / r.label);
        fs::create_directories(sampleDir);

        ordered_json manifest;
        manifest["label"] = r.label;
        manifest["bpm"] = r.bpm;
        manifest["samples"] = ordered_json::array();
        for (size_t s = 0; s < pr.sounds.size(); ++s) {
            SoundResult& res = pr.sounds[s];
            WriteBytes(sampleDir / (Two(s) + "-" + res.name + ".ogg"), res.bytes);
            addAsset(res.key, "bytes", r.label, res.location, res.bytes);
            pr.totalBytes += res.bytes.size();
            manifest["samples"].push_back({{"id", s},
                                           {"key", res.key},
                                           {"type", res.loop ? "LOOP" : "ONESHOT"},
                                           {"name", r.sounds[s].label}});
            // The samples are on disk and hashed by now. The returned report therefore has empty
            // byte buffers and keeps only the totals.
            res.bytes.clear();
            res.bytes.shrink_to_fit();
        }

        auto grid = JsonBytes(BuildGridPrefab(r));
        // For a remote preset the samples live elsewhere, so on a fresh build this write is what
        // creates presetDir before the cover goes there.
        WriteBytes(presetDir / "grid.json", grid);
        addAsset(r.label + "/grid", "prefab", r.label, "presets/" + r.label + "/grid.json", grid);

        Raster cover = RenderCover(r, opt.fontPath);
        cover.WritePng((presetDir / "cover.png").string());
        // The encoded PNG exists only on disk, so it is read back to let the catalogue describe
        // the file itself.
        auto coverBytes = ReadBytes(presetDir / "cover.png");
        addAsset(r.label + "/cover", "image", r.label, "presets/" + r.label + "/cover.png",
                 coverBytes);
        // The total covers samples, cover and grid; meta.json and manifest.json are not counted.
        pr.totalBytes += coverBytes.size() + grid.size();
        covers.push_back(std::move(cover));
        coverRecipes.push_back(&r);

        ordered_json meta;
        meta["Label"] = r.label;
        meta["PresetName"] = r.name;
        // Cover and PadGrid hold catalogue keys, not paths, and must match the keys given to
        // addAsset above.
        meta["Cover"] = r.label + "/cover";
        meta["PadGrid"] = r.label + "/grid";
        meta["Bpm"] = r.bpm;
        auto metaBytes = JsonBytes(meta);
        WriteBytes(presetDir / "meta.json", metaBytes);
        addAsset(r.label + "/meta", "settings", r.label, "presets/" + r.label + "/meta.json",
                 metaBytes);
        // Written for the preset's folder only; it gets no catalogue entry.
        WriteBytes(presetDir / "manifest.json", JsonBytes(manifest));
        metaList.push_back(r.label + "/meta");
    }

    ordered_json list;
    list["presets"] = metaList;
    auto listBytes = JsonBytes(list);
    WriteBytes(out / "PresetMetaList.json", listBytes);
    addAsset("PresetMetaList", "settings", "", "PresetMetaList.json", listBytes);

    // Needs the covers of the whole build, so it waits until the preset loop is done.
    RenderContactSheet(coverRecipes, covers, opt.fontPath)
        .WritePng((out / "contact-sheet.png").string());
    WriteHouseAds(out, coverRecipes, covers, opt.fontPath);
    // The catalogue goes last: its presence means the build finished.
    WriteBytes(out / "catalog.json", JsonBytes(CatalogJson(catalog)));

    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return report;
}

// Prints one row per preset in build order. The mix column shows the peak after the kit gain, with
// the gain in brackets.
void PrintReport(const BuildReport& report, std::ostream& o) {
    o << std::left << std::setw(8) << "preset" << std::setw(5) << "bpm" << std::setw(8) << "sounds"
      << std::setw(8) << "loops" << std::setw(10) << "bars" << std::setw(24)
      << "loudness LUFS min/max" << std::setw(12) << "peak dBTP" << std::setw(20)
      << "mix peak dBTP (gain)" << std::setw(10) << "size"
      << "location\n";
    for (const auto& p : report.presets) {
        const PresetRecipe& r = *p.recipe;
        int loops = 0;
        std::vector<int> bars;
        // Starting points that real values replace: loudness below 0 pulls lo down and above -100
        // lifts hi. A preset without sounds prints 0.0 / -100.0.
        double lo = 0, hi = -100, peak = -100;
        for (size_t s = 0; s < p.sounds.size(); ++s) {
            const auto& sr = p.sounds[s];
            if (sr.loop) {
                ++loops;
                int b = r.sounds[s].bars;
                // Collects distinct lengths only: loops of 4, 2 and 4 bars end up as "2/4" after
                // sorting.
                if (std::find(bars.begin(), bars.end(), b) == bars.end())
                    bars.push_back(b);
            }
            lo = std::min(lo, sr.lufs);
            hi = std::max(hi, sr.lufs);
            peak = std::max(peak, sr.truePeak);
        }
        std::sort(bars.begin(), bars.end());
        std::string barText;
        for (int b : bars)
            barText += (barText.empty() ? "" : "/") + std::to_string(b);
        // A column width pads just the next item printed, so composite cells are built as one
        // string first. This also keeps their number formats off the output stream.
        std::ostringstream loud, pk, mix, size;
        mix << std::fixed << std::setprecision(1) << p.mixPeak << " (" << p.mixGainDb << ")";
        loud << std::fixed << std::setprecision(1) << lo << " / " << hi;
        pk << std::fixed << std::setprecision(1) << peak;
        size << std::fixed << std::setprecision(2) << p.totalBytes / 1048576.0 << " MB";
        o << std::left << std::setw(8) << r.label << std::setw(5) << r.bpm << std::setw(8)
          << p.sounds.size() << std::setw(8) << loops << std::setw(10) << barText << std::setw(24)
          << loud.str() << std::setw(12) << pk.str() << std::setw(20) << mix.str() << std::setw(10)
          << size.str() << (r.remote ? "remote" : "local") << "\n";
    }
    o << "built in " << std::fixed << std::setprecision(1) << report.seconds << " s\n";
}

}  // namespace padkit

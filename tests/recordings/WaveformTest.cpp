// The waveform pictures of the records list: peaks measured from the decoded MP3, a cache
// beside the record built once and rebuilt when it no longer fits the record, deleted
// with the record, never a record itself, and views that get their peaks from a worker.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../ui/UiTestSupport.h"
#include "Mp3Fixture.h"
#include "core/Async.h"
#include "core/MainLoop.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordsListTools.h"
#include "recordings/WaveformCache.h"
#include "recordings/WaveformView.h"
#include "scene/SceneManager.h"
#include "support/RealWork.h"
#include "support/TempDir.h"
#include "ui/Slider.h"
#include "ui/Viewport.h"

namespace fs = std::filesystem;

namespace {

using recordings::RecordsListTools;
using recordings::WaveformCache;
using recordingstest::Mp3Tone;

// Makes MP3 records with a known loudness over time and checks the peaks measured from them, the
// cache file written beside each record, and the view that draws them. The fixture points the data
// directory at a temporary one, so records, caches and lengths start fresh in each test. Record
// writes a tone under a record name and returns its path; Peaks requests that path and runs
// main-loop frames until the worker's task is done. WaveformCache::Builds() is a running count
// that the fixture does not reset, so tests compare it with a value read just before.
class Waveform : public ::testing::Test {
  protected:
    void SetUp() override { os::SetDataDirOverride(dir.Path()); }
    // The tests never destroy the scene objects they create, so the reset here drops them, while
    // the data directory still points at this test's files.
    void TearDown() override {
        scene::SceneManager::Instance().ResetForTests();
        os::SetDataDirOverride({});
    }

    // Loud for the first half, silent for the second.
    static Mp3Tone HalfLoud(double seconds = 2.0) {
        // With the default 2.0 seconds the level is 0.8 up to t = 1.0 and 0 from there on, so
        // columns 0 to 99 of 200 are loud. The lambda copies seconds because it outlives this
        // call.
        return {seconds, 44100, 2, 220,
                [seconds](double t) { return t < seconds / 2 ? 0.8 : 0.0; }};
    }
    std::string Record(const std::string& name, const Mp3Tone& tone) {
        const std::string path = RecordsListTools::GetAbsFilenameForRecord(name);
        recordingstest::WriteMp3(path, tone);
        return path;
    }
    // Waits for a request (decoding runs on a worker).
    WaveformCache::Peaks Peaks(const std::string& path) {
        core::Task<WaveformCache::Peaks> task = WaveformCache::Request(path);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // Use this helper only for requests meant to succeed.
        EXPECT_TRUE(testsupport::RunFramesUntilDone(task));
        return task.Result();
    }
    static void SetMtime(const std::string& path, time_t when) {
        struct utimbuf times {
            when, when
        };
        // A failed assertion leaves only SetMtime; the calling test goes on.
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    // Destroyed after TearDown has run, so the override is lifted before the directory object
    // goes.
    testsupport::TempDir dir;
};

TEST_F(Waveform, PeaksFollowTheRecordingsLevel) {
    const WaveformCache::Peaks peaks = Peaks(Record("Half", HalfLoud()));
    // Fatal, because the loops below index up to column 199.
    ASSERT_EQ(peaks.size(), static_cast<size_t>(WaveformCache::kColumns));
    // 0.8 of full scale is 204 of 255; the encoder keeps it within a few percent.
    for (int c = 5; c < 95; ++c)
        EXPECT_NEAR(peaks[c], 204, 12) << "column " << c;
    // Each column covers 10 ms of the 2 s, so the level drops at column 100. Columns 95 to 104 are
    // left out, as the lossy encoding blurs such an edge.
    for (int c = 105; c < 200; ++c)
        EXPECT_LE(peaks[c], 3) << "column " << c;
}

TEST_F(Waveform, TheCacheIsBuiltOnceBesideTheRecordAndIsNoRecord) {
    const std::string path = Record("Beat", HalfLoud());
    const int builds = WaveformCache::Builds();
    const WaveformCache::Peaks first = Peaks(path);
    EXPECT_EQ(WaveformCache::Builds(), builds + 1);
    const fs::path cache = WaveformCache::CacheFileFor(path);
    EXPECT_EQ(cache, fs::path(RecordsListTools::RecordsDirectory()) / "Beat.peaks");
    ASSERT_TRUE(fs::exists(cache));

    EXPECT_EQ(Peaks(path), first);
    EXPECT_EQ(WaveformCache::Builds(), builds + 1);  // read from the cache
    // The .peaks file now lies in the records directory, so the list has to pass over it. The next
    // free name must likewise count only the record: Beat is taken once, which gives Beat(1).
    const auto records = RecordsListTools::GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recordName, "Beat");
    EXPECT_EQ(RecordsListTools::GenerateDefaultRecordName("Beat"), "Beat(1)");
}

TEST_F(Waveform, ACacheThatNoLongerFitsItsRecordIsRebuilt) {
    const std::string path = Record("Take", HalfLoud());
    // Holds the peaks of the last case. The cases share one record and run in order, so from the
    // second on they compare with the 3-second record that the first one wrote.
    WaveformCache::Peaks shown = Peaks(path);
    const std::string cache = WaveformCache::CacheFileFor(path);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool sameAudio;
    };
    const Case cases[] = {
        {"the record replaced by another of another size",
         [&] {
             recordingstest::WriteMp3(path, {3.0, 44100, 2, 220});
         },
         false},
        {"the record rewritten after its cache (same size)",
         [&] {
             // Fixed times put the record half a billion seconds after its cache, whatever the
             // clock's resolution. The record's bytes and size stay as they are, so only the times
             // can give the cache away.
             SetMtime(cache, 1'000'000'000);
             SetMtime(path, 1'500'000'000);
         },
         true},
        {"a damaged cache", [&] { fs::resize_file(cache, 10); }, true},
        {"a cache of another kind",
         [&] { std::ofstream(cache, std::ios::binary | std::ios::trunc) << std::string(60, 'x'); },
         true},
        {"no cache", [&] { fs::remove(cache); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Read anew in each case, so exactly one build must come from this change and none from
        // the second request below.
        const int builds = WaveformCache::Builds();
        const WaveformCache::Peaks peaks = Peaks(path);
        EXPECT_EQ(WaveformCache::Builds(), builds + 1);
        ASSERT_EQ(peaks.size(), shown.size());
        if (c.sameAudio) {
            EXPECT_EQ(peaks, shown);
        } else {
            // The new record has no silent second half, so equal peaks would mean the old cache
            // was used.
            EXPECT_NE(peaks, shown);
        }
        shown = peaks;
        EXPECT_EQ(Peaks(path), peaks);  // and the rebuilt cache is used again
        EXPECT_EQ(WaveformCache::Builds(), builds + 1);
    }
}

TEST_F(Waveform, DeletingARecordDeletesItsLengthAndItsCache) {
    const std::string path = Record("Gone", HalfLoud());
    RecordsListTools::SaveRecordLength("Gone", "00:02");
    // Called for the cache file it leaves behind; the peaks are not needed.
    Peaks(path);
    // Without this check the test could pass for a cache that never existed.
    ASSERT_TRUE(fs::exists(WaveformCache::CacheFileFor(path)));
    RecordsListTools::DeleteRecord("Gone");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(WaveformCache::CacheFileFor(path)));
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Gone"));
}

TEST_F(Waveform, UnreadableFilesFailTheRequestAndWriteNoCache) {
    const std::string missing = RecordsListTools::GetAbsFilenameForRecord("Missing");
    const std::string garbage = RecordsListTools::GetAbsFilenameForRecord("Garbage");
    // The byte 0x55 has no two set bits in a row, so the file can't contain an MP3 frame header,
    // which starts with a run of eleven.
    std::ofstream(garbage, std::ios::binary) << std::string(4000, '\x55');
    for (const std::string& path : {missing, garbage}) {
        SCOPED_TRACE(path);
        // Requested directly, since Peaks() would ask the failed task for its result.
        core::Task<WaveformCache::Peaks> task = WaveformCache::Request(path);
        ASSERT_TRUE(testsupport::RunFramesUntilDone(task));
        ASSERT_TRUE(task.IsFailed());
        // The exact message is fixed only for the missing file; for garbage it is enough that the
        // task fails.
        if (path == missing) {
            EXPECT_EQ(core::DescribeException(task.Error()), "file not found: " + missing);
        }
        EXPECT_FALSE(fs::exists(WaveformCache::CacheFileFor(path)));
    }
    // The queue goes on after failures.
    EXPECT_EQ(Peaks(Record("Fine", HalfLoud())).size(),
              static_cast<size_t>(WaveformCache::kColumns));
}

TEST_F(Waveform, TheFreshRecordingIsMeasuredButNotCached) {
    // The process's next take reuses this path, so peaks are handed out but no file may stay
    // beside it.
    const std::string temp = RecordsListTools::GetTempRecordAbsFilename();
    recordingstest::WriteMp3(temp, HalfLoud());
    EXPECT_EQ(Peaks(temp).size(), static_cast<size_t>(WaveformCache::kColumns));
    EXPECT_FALSE(fs::exists(WaveformCache::CacheFileFor(temp)));
}

TEST_F(Waveform, AViewGetsItsPeaksLaterAndOnlyForTheFileItShows) {
    const std::string a = Record("A", HalfLoud());
    // The opposite of A at column 10: A is loud there, while B is silent up to column 150 (1.5 s)
    // and loud at 190. One look at column 10 tells whose peaks are shown.
    const std::string b =
        Record("B", {2.0, 44100, 2, 220, [](double t) { return t < 1.5 ? 0.0 : 0.8; }});
    Peaks(a);  // A's cache exists: binding still reads nothing on the main thread
    scene::SceneObject* o = scene::SceneObject::Create("Waveform");
    scene::SceneObject* loaded = scene::SceneObject::Create("Loaded", o);
    auto* view = o->AddComponent<recordings::WaveformView>();
    view->LoadedIndicator = loaded;

    view->SetSource(a);
    // Even a cached file has no peaks right after SetSource; they come in a later frame.
    EXPECT_FALSE(view->HasPeaks());
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return view->HasPeaks(); }));
    EXPECT_TRUE(loaded->ActiveSelf());
    EXPECT_GT(view->Peaks()[10], 100);

    // Rebound to another file before its peaks came: A's never show for B.
    view->SetSource(b);
    EXPECT_FALSE(view->HasPeaks());
    EXPECT_FALSE(loaded->ActiveSelf());
    // Two requests in a row with no frame between them, so A's result may still arrive after the
    // view has moved on to B.
    view->SetSource(a);
    view->SetSource(b);
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return view->HasPeaks(); }));
    // One more frame gives a late result for A the chance to show up before the columns are
    // checked.
    core::MainLoop::RunFrame();
    EXPECT_LT(view->Peaks()[10], 5);
    EXPECT_GT(view->Peaks()[190], 100);
}

TEST_F(Waveform, BarsFollowThePeaksAndThePlayedPartTakesThePlayedColour) {
    const std::string path = Record("Half", HalfLoud());
    scene::SceneObject* o = scene::SceneObject::Create("Waveform");
    auto* view = o->AddComponent<recordings::WaveformView>();
    auto* slider = scene::SceneObject::Create("Track", o)->AddComponent<ui::Slider>();
    view->Progress = slider;
    view->SetSource(path);
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return view->HasPeaks(); }));
    // A quarter of the 600-unit width puts the border between played and unplayed bars at x = 150.
    slider->SetValueWithoutNotify(0.25f);

    // The window size is shared by the whole process, so it is kept here and put back at the end.
    const int width = ui::Viewport::WindowWidth(), height = ui::Viewport::WindowHeight();
    ui::Viewport::SetWindowSize(1080, 1920);  // one pixel per canvas unit
    uitest::RecordingCanvas canvas(1080, 1920);
    view->Draw(canvas, {0, 0, 600, 100});
    const auto bars = canvas.Of("rect");
    ASSERT_EQ(bars.size(), 100u);  // 200 columns merged two by two at 6 units apart
    for (const auto& bar : bars) {
        const float centre = bar.rect.x + bar.rect.w / 2;
        SCOPED_TRACE(centre);
        EXPECT_EQ(bar.color == view->PlayedColor, centre < 150);
        // The level changes at x = 300, so bars centred from 280 to 320 are checked for colour
        // only, as are those at the very left.
        if (centre > 20 && centre < 280) {
            EXPECT_GT(bar.rect.h, 90);  // the loud half, near full height
        } else if (centre > 320) {
            EXPECT_LT(bar.rect.h, 5);  // silence: the thinnest bar
        }
    }
    ui::Viewport::SetWindowSize(width, height);
}

}  // namespace

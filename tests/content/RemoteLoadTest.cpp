/*
 * Drives asset loads through a loader whose remote files come from a local HTTP server, and checks
 * what the caller gets, what the server was asked for and what is left in the cache directory. The
 * fixture writes a catalogue and puts the same sample bytes on the server under /base. A test
 * builds a loader, connects a RemoteStorage to it, starts loads, then pumps until they finish.
 * Finished downloads are cached under their SHA-256 and unfinished ones end in .part, which lets a
 * test predict the directory's contents.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "content/Addressables.h"
#include "content/ContentError.h"
#include "content/ContentFixture.h"
#include "content/RemoteStorage.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

using content::AssetKind;
using content::OperationStatus;
using contenttest::ContentFixture;
using contenttest::Pump;
using contenttest::PumpUntilDone;
using testsupport::TestHttpServer;
using Mode = TestHttpServer::Mode;

// A lofi preset of three remote samples plus a local one, served by a local HTTP server.
class RemoteLoad : public ::testing::Test {
  protected:
    // The sizes 40000, 41000 and 42000 differ, so a sample delivered under the wrong key fails a
    // comparison.
    RemoteLoad() : fixture(dir.Path()) {
        for (int i = 0; i < 3; ++i) {
            samples.push_back(ContentFixture::MakeBytes(40000 + 1000 * i, 10 + i));
            const std::string path = "presets/lofi/samples/0" + std::to_string(i) + ".ogg";
            // The returned entry carries the key, hash and relative path that the tests use to
            // predict cache names and request paths.
            entries.push_back(
                fixture.AddRemote("lofi/sample/0" + std::to_string(i), {"lofi"}, path, samples[i]));
            // The server path has the /base prefix that the catalogue path lacks, so the loader's
            // base URL must end in /base to reach it.
            server.SetFile("/base/" + path, samples[i]);
        }
        // Shares the label, so loading "lofi" covers four assets although three of them need a
        // request.
        fixture.AddLocal("lofi/meta", AssetKind::Settings, {"lofi"}, "presets/lofi/meta.json",
                         ContentFixture::Text("{\"Label\":\"lofi\"}"));
        // Has to follow the additions above; a test that adds more entries writes the catalogue
        // again before it makes its loader.
        fixture.WriteCatalog();
    }

    // The RemoteStorage dies on return while the loader goes on loading remote assets, so what
    // Connect installs must not depend on that object staying alive.
    std::unique_ptr<content::Addressables> Connected(const std::string& base) {
        auto loader = std::make_unique<content::Addressables>(fixture.Config(base));
        content::RemoteStorage storage(loader->Config());
        storage.Connect(*loader);
        return loader;
    }
    std::unique_ptr<content::Addressables> Connected() {
        return Connected(server.BaseUrl() + "/base");
    }

    bool CacheHasNoTemporaries() const {
        for (const auto& f : fixture.CacheFiles())
            if (f.ends_with(".part"))
                return false;
        return true;
    }

    // Declared before the fixture because the constructor passes its path on; members are
    // initialised in this order and destroyed in reverse.
    testsupport::TempDir dir;
    ContentFixture fixture;
    TestHttpServer server;
    std::vector<std::vector<uint8_t>> samples;
    // Runs parallel to samples: entries[i] describes the bytes in samples[i].
    std::vector<content::CatalogEntry> entries;
};

TEST_F(RemoteLoad, ConnectAddsTheThreeProvidersInOrderAfterTheLocalOne) {
    content::Addressables loader(fixture.Config(server.BaseUrl()));
    content::RemoteStorage storage(loader.Config());
    EXPECT_FALSE(storage.IsBackendReady());
    storage.Connect(loader);
    EXPECT_TRUE(storage.IsBackendReady());
    std::vector<std::string> names;
    for (const auto& p : loader.ResourceProviders())
        names.push_back(p->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"local files", "remote bundles", "remote catalogues",
                                               "remote hashes"}));
}

TEST_F(RemoteLoad, TheStorageTransformRunsAfterAnExistingOne) {
    content::Addressables loader(fixture.Config(server.BaseUrl() + "/base"));
    std::vector<std::string> seen;
    loader.SetLocationTransform([&seen](const std::string& id) {
        seen.push_back(id);
        return id == "remote://presets/lofi/samples/00.ogg"
                   ? std::string("remote://presets/lofi/samples/01.ogg")
                   : id;
    });
    content::RemoteStorage storage(loader.Config());
    storage.Connect(loader);
    EXPECT_EQ(loader.InternalId(entries[0]),
              server.BaseUrl() + "/base/presets/lofi/samples/01.ogg");
    EXPECT_EQ(loader.InternalId(entries[2]),
              server.BaseUrl() + "/base/presets/lofi/samples/02.ogg");
    // One call for each of the two lookups so far; the local lookup below comes after the count.
    EXPECT_EQ(seen.size(), 2u);
    content::CatalogEntry local;
    local.location = "presets/lofi/meta.json";
    EXPECT_EQ(loader.InternalId(local), "presets/lofi/meta.json");
    // An unsupported scheme is refused by the constructor, before there is anything to connect.
    EXPECT_THROW(content::RemoteStorage(fixture.Config("ftp://host/x")), content::ContentError);
}

TEST_F(RemoteLoad, DownloadsIntoTheCacheThenServesFromItWithoutTheNetwork) {
    {
        // This loader lives in its own block so that it is gone before the second one starts,
        // which then has the disk cache to draw on but nothing held in memory.
        auto loader = Connected();
        auto op = loader->LoadLabel("lofi");
        ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
        ASSERT_EQ(op->Status(), OperationStatus::Succeeded) << op->Error();
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(*op->Asset(entries[i].key), samples[i]);
        EXPECT_EQ(server.TotalRequests(), 3);
    }
    // Directory order is unspecified, so both lists are sorted. Comparing whole lists also shows
    // that the local asset is not copied into the cache and that no temporary stays behind.
    auto files = fixture.CacheFiles();
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected;
    for (const auto& e : entries)
        expected.push_back(e.sha256);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    // With no server to answer, the loads below can succeed only from the cached files.
    server.Stop();
    auto loader = Connected();
    auto op = loader->LoadLabel("lofi");
    ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
    ASSERT_EQ(op->Status(), OperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(*op->Asset("lofi/sample/02"), samples[2]);
    auto one = loader->LoadBytes("lofi/sample/01");
    ASSERT_TRUE(PumpUntilDone(one));
    EXPECT_EQ(*one.Result(), samples[1]);
}

// The three loads start before the first pump and overlap on sample 00: once by key, once through
// the label and once more by key.
TEST_F(RemoteLoad, ConcurrentRequestsOfAnAssetShareOneDownload) {
    auto loader = Connected();
    auto a = loader->LoadBytes("lofi/sample/00");
    auto op = loader->LoadLabel("lofi");
    auto b = loader->LoadBytes("lofi/sample/00");
    ASSERT_TRUE(Pump([&] { return op->IsDone() && a.IsDone() && b.IsDone(); }));
    ASSERT_TRUE(a.IsSucceeded());
    // Compares addresses, not contents: two separate downloads with equal bytes would fail here.
    EXPECT_EQ(a.Result().get(), b.Result().get());
    EXPECT_EQ(a.Result().get(), op->Asset("lofi/sample/00").get());
    EXPECT_EQ(server.RequestCount("/base/presets/lofi/samples/00.ogg"), 1);
}

TEST_F(RemoteLoad, ProgressRisesMonotonicallyAsBytesArriveAndEndsAtOne) {
    for (const auto& e : entries)
        server.SetMode("/base/" + e.RelativePath(), Mode::Gated);
    // This first loader just supplies a Config. It is replaced by one built with the changed
    // time-outs before anything is connected or loaded.
    auto loader =
        std::make_unique<content::Addressables>(fixture.Config(server.BaseUrl() + "/base"));
    auto config = loader->Config();
    config.totalTimeoutMs = 20000;  // the gate holds the bodies; no time-out wanted here
    config.stallTimeoutMs = 0;
    loader = std::make_unique<content::Addressables>(config);
    content::RemoteStorage(config).Connect(*loader);

    auto op = loader->LoadLabel("lofi");
    std::vector<float> seen;
    // Records the progress and returns whether the operation is done, so it can serve as the
    // pump's condition later on.
    auto sample = [&] {
        seen.push_back(op->PercentComplete());
        return op->IsDone();
    };
    // Two downloads at a time: half of the first two bodies arrive, then the gate holds.
    const uint64_t half = samples[0].size() / 2 + samples[1].size() / 2;
    // Half of the first two bodies is 20000 + 20500 = 40500 bytes. The result of sample() is
    // ignored here because the operation cannot finish while the gate is shut; the byte count ends
    // the pump instead.
    ASSERT_TRUE(Pump([&] {
        sample();
        return op->ReceivedBytes() >= half;
    }));
    const float partial = op->PercentComplete();
    // About a third of the 123000 remote bytes has arrived. The loose bounds leave open how the
    // local asset is weighed.
    EXPECT_GT(partial, 0.0f);
    EXPECT_LT(partial, 0.5f);
    EXPECT_FALSE(op->IsDone());
    server.OpenGate();
    // The value is recorded before the done check, so the call that ends the pump also stores the
    // final progress.
    ASSERT_TRUE(Pump(sample));
    ASSERT_EQ(op->Status(), OperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen.back(), 1.0f);
    // Equal neighbours are allowed, since several samples can be taken between two arrivals; a
    // step backwards is not.
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LE(seen[i - 1], seen[i]) << "at sample " << i;
}

TEST_F(RemoteLoad, FailuresEndTheOperationAndLeaveTheCacheClean) {
    int downPort = 0;
    {
        // Starting and destroying a server yields a port on which nothing listens any more, so a
        // connection to it is refused.
        TestHttpServer gone;
        downPort = gone.Port();
    }
    // The reason is a fragment of the expected message. The first row keeps Mode::Serve because
    // its loader is pointed at the dead port and the mode plays no part.
    const struct {
        const char* name;
        Mode mode;
        bool serverDown;
        const char* reason;
    } cases[] = {
        {"server down", Mode::Serve, true, "cannot connect to"},
        {"404", Mode::NotFound, false, "HTTP status 404 from"},
        {"500", Mode::ServerError, false, "HTTP status 500 from"},
        {"stall", Mode::Stall, false, "stalled fetching"},
        {"truncated", Mode::Truncate, false, "ended after"},
        {"corrupted", Mode::Corrupt, false, "SHA-256 mismatch"},
    };
    // The mode is changed for the middle sample alone, so apart from the dead port the other two
    // can still be served while the label load fails.
    const std::string badPath = "/base/" + entries[1].RelativePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Samples cached by the previous case would otherwise satisfy the loads, and the fault
        // would not be reached.
        std::filesystem::remove_all(fixture.CacheDir());
        server.SetMode(badPath, c.mode);
        const std::string base = c.serverDown
                                     ? "http://127.0.0.1:" + std::to_string(downPort) + "/base"
                                     : server.BaseUrl() + "/base";
        // Made anew for each case, so an error line from an earlier one cannot satisfy the search
        // below.
        core::LogCapture log;
        auto loader = Connected(base);
        auto op = loader->LoadLabel("lofi");
        // Asks for the failing asset by key alongside the label load: both callers must get the
        // failure and its reason.
        auto single = loader->LoadBytes(entries[1].key);
        ASSERT_TRUE(Pump([&] { return op->IsDone() && single.IsDone(); }));
        EXPECT_EQ(op->Status(), OperationStatus::Failed);
        EXPECT_NE(op->Error().find(c.reason), std::string::npos) << op->Error();
        EXPECT_LT(op->PercentComplete(), 1.0f);
        // A failed label load hands out no partial set, even if some of its assets arrived.
        EXPECT_TRUE(op->Assets().empty());
        EXPECT_TRUE(single.IsFailed());
        // Asking a failed task for its result rethrows the stored error.
        try {
            single.Result();
        } catch (const content::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // One error line names the key, the location and the reason.
        bool named = false;
        for (const auto& line : log.Texts(core::LogLevel::Error))
            named |= line.starts_with(
                         "cannot load asset \"lofi/sample/01\" from "
                         "remote://presets/lofi/samples/01.ogg: ") &&
                     line.find(c.reason) != std::string::npos;
        EXPECT_TRUE(named);
        EXPECT_TRUE(CacheHasNoTemporaries());
        const auto files = fixture.CacheFiles();
        // The other samples may have been cached by now, so just the bad one's hash is looked for.
        // With the server down nothing can have arrived, hence the stricter check that follows.
        EXPECT_EQ(std::count(files.begin(), files.end(), entries[1].sha256), 0);
        if (c.serverDown) {
            EXPECT_TRUE(files.empty());
        }
        server.SetMode(badPath, Mode::Serve);
    }
}

TEST_F(RemoteLoad, AnUnwritableCacheFailsTheLoadCleanly) {
    // A regular file where the cache directory should be: nothing can be stored.
    ContentFixture::WriteFile(fixture.CacheDir(), ContentFixture::Text("not a directory"));
    core::LogCapture log;
    auto loader = Connected();
    auto t = loader->LoadBytes("lofi/sample/00");
    ASSERT_TRUE(PumpUntilDone(t));
    EXPECT_TRUE(t.IsFailed());
    EXPECT_TRUE(
        log.ContainsSubstring("cannot load asset \"lofi/sample/00\" from "
                              "remote://presets/lofi/samples/00.ogg: cannot create"));
    // The obstructing file must survive: the loader may not delete it to make room for its
    // directory.
    EXPECT_TRUE(std::filesystem::is_regular_file(fixture.CacheDir()));
}

TEST_F(RemoteLoad, ADamagedCacheFileIsFetchedAgain) {
    {
        auto loader = Connected();
        auto first = loader->LoadBytes("lofi/sample/00");
        ASSERT_TRUE(PumpUntilDone(first));
        ASSERT_TRUE(first.IsSucceeded());
    }
    const std::string cached = fixture.CacheDir() + "/" + entries[0].sha256;
    auto damaged = samples[0];
    // Flips all bits of one byte and keeps the length, so a size check would miss the damage and
    // the hash has to find it.
    damaged[5] ^= 0xFF;
    ContentFixture::WriteFile(cached, damaged);
    // A new loader has to read the file from disk, where the first one could still hold the good
    // bytes.
    auto loader = Connected();
    auto again = loader->LoadBytes("lofi/sample/00");
    ASSERT_TRUE(PumpUntilDone(again));
    ASSERT_TRUE(again.IsSucceeded());
    EXPECT_EQ(*again.Result(), samples[0]);
    // One request filled the cache and one replaced the damaged file.
    EXPECT_EQ(server.RequestCount("/base/presets/lofi/samples/00.ogg"), 2);
}

TEST_F(RemoteLoad, TheDefaultBaseIsTheContentDirectorysRemoteFolder) {
    auto loader = Connected("");
    auto op = loader->LoadLabel("lofi");
    ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
    ASSERT_EQ(op->Status(), OperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(*op->Asset("lofi/sample/01"), samples[1]);
    // The HTTP server is running but is not asked; the samples still pass through the cache and
    // leave three files there.
    EXPECT_EQ(server.TotalRequests(), 0);
    EXPECT_EQ(fixture.CacheFiles().size(), 3u);
}

// The broken bodies are served exactly as they were registered, so the hash cannot be what rejects
// them; the check of their content must. A document that fails it must not reach the cache under
// its hash.
TEST_F(RemoteLoad, CatalogueAndHashDocumentsAreCheckedBeforeTheyAreCached) {
    const auto goodJson = ContentFixture::Text("{\"assets\":[]}");
    const auto badJson = ContentFixture::Text("{\"assets\":[");
    const auto goodHash = ContentFixture::Text(std::string(64, 'c') + "\n");
    const auto badHash = ContentFixture::Text("not a hash\n");
    const struct {
        const char* key;
        const char* path;
        std::vector<uint8_t> body;
        bool ok;
        const char* reason;
    } cases[] = {
        {"remote/catalog", "catalog.json", goodJson, true, ""},
        {"remote/broken-catalog", "broken.json", badJson, false, "not valid JSON"},
        {"remote/catalog-hash", "catalog.hash", goodHash, true, ""},
        {"remote/broken-hash", "broken.hash", badHash, false, "not a hex SHA-256"},
    };
    for (const auto& c : cases) {
        // All four use the same kind, so the kind cannot be what tells a catalogue from a hash
        // document.
        fixture.AddRemote(c.key, {"docs"}, c.path, c.body, AssetKind::Settings);
        server.SetFile(std::string("/base/") + c.path, c.body);
    }
    // The constructor's catalogue lacks these entries, so it is written again before the loader is
    // made.
    fixture.WriteCatalog();
    core::LogCapture log;
    auto loader = Connected();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto t = loader->LoadBytes(c.key);
        ASSERT_TRUE(PumpUntilDone(t));
        EXPECT_EQ(t.IsSucceeded(), c.ok);
        const auto& entry = *loader->GetCatalog().Find(c.key);
        const auto files = fixture.CacheFiles();
        EXPECT_EQ(std::count(files.begin(), files.end(), entry.sha256), c.ok ? 1 : 0);
        if (!c.ok) {
            EXPECT_TRUE(log.ContainsSubstring(c.reason));
        }
    }
    EXPECT_TRUE(CacheHasNoTemporaries());
}

TEST_F(RemoteLoad, OnlyTemporariesOfDeadWritersAreRemovedAtInitialisation) {
    // A process that has ended: its half-written download is stale. This process and a
    // living other one (the parent) may be writing theirs right now: those stay.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is reaped, an ended child still occupies its process id and could pass for a living
    // writer.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dir = fixture.CacheDir() + "/";
    const std::string hash = entries[0].sha256;
    std::filesystem::create_directories(fixture.CacheDir());
    // Temporaries are named hash, dot, process id, dash, number, then .part. An id that is not a
    // number, as in x1 below, has no living owner and counts as stale.
    const std::string dead = hash + "." + std::to_string(child) + "-0.part";
    const std::string garbled = hash + ".x1-0.part";
    const std::string mine = hash + "." + std::to_string(::getpid()) + "-7.part";
    const std::string parent = hash + "." + std::to_string(::getppid()) + "-3.part";
    for (const std::string& name : {dead, garbled, mine, parent})
        ContentFixture::WriteFile(dir + name, ContentFixture::MakeBytes(10, 1));
    auto loader = Connected();
    // No asset is requested, so the clean-up has to come from initialisation itself.
    auto init = loader->Initialize();
    ASSERT_TRUE(PumpUntilDone(init));
    auto files = fixture.CacheFiles();
    std::sort(files.begin(), files.end());
    std::vector<std::string> kept{mine, parent};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(files, kept);
}

TEST_F(RemoteLoad, DestroyingTheLoaderStopsARunningDownload) {
    server.SetMode("/base/" + entries[0].RelativePath(), Mode::Stall);
    auto config = fixture.Config(server.BaseUrl() + "/base");
    // A minute is long enough that the total time-out should not end the download before the
    // loader's destruction does.
    config.totalTimeoutMs = 60000;
    auto loader = std::make_unique<content::Addressables>(config);
    content::RemoteStorage(config).Connect(*loader);
    auto t = loader->LoadBytes("lofi/sample/00");
    // Waits until the request has reached the server; otherwise the loader could be destroyed
    // before any download had begun.
    ASSERT_TRUE(Pump([&] { return server.TotalRequests() > 0; }));
    loader.reset();
    // The task outlives its loader and must still complete, as a failure, instead of leaving its
    // awaiter waiting forever.
    ASSERT_TRUE(PumpUntilDone(t));
    EXPECT_TRUE(t.IsFailed());
    EXPECT_TRUE(CacheHasNoTemporaries());
}

}  // namespace

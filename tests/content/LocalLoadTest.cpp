/*
 * Loads assets from a small content directory that is written anew for each test, and checks
 * results, sharing, progress, errors and log lines. Asynchronous loads finish only while the test
 * pumps the main thread, whereas the synchronous reads return or throw at once. File contents are
 * compared with the size and SHA-256 in the catalogue, so a test that changes a file after the
 * catalogue was written expects a failure. Buffers and decoded images are shared for as long as
 * somebody holds them, which the tests prove by comparing pointers.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "content/Addressables.h"
#include "content/ContentError.h"
#include "content/ContentFixture.h"
#include "core/Log.h"
#include "os/DataDir.h"
#include "support/TempDir.h"

namespace {

using content::AssetKind;
using content::OperationStatus;
using contenttest::ContentFixture;
using contenttest::Pump;
using contenttest::PumpUntilDone;

// Stands in for a decoded image. The size and first byte are enough to show that the decoder was
// given the right file contents.
struct FakeImage {
    size_t bytes = 0;
    uint8_t first = 0;
};

// Writes seven local assets and their catalogue before each test. Three raw samples are spread
// over the labels "house" and "trap", and the other kinds are there to show what a label load
// leaves out.
class LocalLoad : public ::testing::Test {
  protected:
    LocalLoad() : fixture(dir.Path()) {
        // Different seeds and lengths make a mix-up between two samples show in a comparison.
        kick = ContentFixture::MakeBytes(150000, 1);
        snare = ContentFixture::MakeBytes(70001, 2);
        trapKick = ContentFixture::MakeBytes(900, 3);
        fixture.AddLocal("house/sample/00", AssetKind::Bytes, {"house"},
                         "presets/house/samples/00-kick.ogg", kick);
        fixture.AddLocal("house/sample/01", AssetKind::Bytes, {"house"},
                         "presets/house/samples/01-snare.ogg", snare);
        fixture.AddLocal("house/grid", AssetKind::Prefab, {"house"}, "presets/house/grid.json",
                         ContentFixture::Text("{\"name\":\"Grid\"}"));
        // These bytes are not kept in a member. The decoder test makes them again with the same
        // size 300 and seed 4.
        fixture.AddLocal("house/cover", AssetKind::Image, {"house"}, "presets/house/cover.png",
                         ContentFixture::MakeBytes(300, 4));
        fixture.AddLocal("house/meta", AssetKind::Settings, {"house"}, "presets/house/meta.json",
                         ContentFixture::Text("{\"Label\":\"house\",\"Bpm\":125}"));
        fixture.AddLocal("trap/sample/00", AssetKind::Bytes, {"trap"},
                         "presets/trap/samples/00-kick.ogg", trapKick);
        // Has no label, so it can be reached by key only.
        fixture.AddLocal("PresetMetaList", AssetKind::Settings, {}, "PresetMetaList.json",
                         ContentFixture::Text("{\"presets\":[\"house/meta\"]}"));
        // Comes after the assets are added, so that the catalogue lists all seven. A test that
        // adds another asset has to write it again.
        fixture.WriteCatalog();
    }

    // Must stay above fixture: members are constructed in declaration order, and fixture takes
    // this directory's path.
    testsupport::TempDir dir;
    ContentFixture fixture;
    std::vector<uint8_t> kick, snare, trapKick;
};

TEST_F(LocalLoad, InitialiseReadsTheCatalogueOnceAndThenCompletesAtOnce) {
    content::Addressables loader(fixture.Config());
    EXPECT_FALSE(loader.IsInitialized());
    auto first = loader.Initialize();
    // Asked for while the first call is still running; both tasks must complete.
    auto shared = loader.Initialize();
    // Even a local catalogue is not ready inside the call, so callers have to wait for the task.
    EXPECT_FALSE(first.IsDone());
    ASSERT_TRUE(PumpUntilDone(first));
    ASSERT_TRUE(PumpUntilDone(shared));
    EXPECT_TRUE(first.IsSucceeded());
    EXPECT_TRUE(loader.IsInitialized());
    EXPECT_EQ(loader.GetCatalog().Entries().size(), 7u);
    auto again = loader.Initialize();
    EXPECT_TRUE(again.IsSucceeded());  // no frame needed
}

TEST_F(LocalLoad, InitialiseFailsCleanlyOnABrokenCatalogue) {
    // Replaces the good catalogue with one whose key is a number. The expected message names the
    // exact place, assets[0].key.
    ContentFixture::WriteFile(fixture.ContentDir() + "/catalog.json",
                              ContentFixture::Text("{\"version\":1,\"assets\":[{\"key\":1}]}"));
    // Created before the call that fails, so that the error line is captured.
    core::LogCapture log;
    content::Addressables loader(fixture.Config());
    auto init = loader.Initialize();
    ASSERT_TRUE(PumpUntilDone(init));
    EXPECT_TRUE(init.IsFailed());
    EXPECT_FALSE(loader.IsInitialized());
    EXPECT_TRUE(log.ContainsSubstring("catalog.json: assets[0].key: expected a string"));

    // Loads fail the same way instead of crashing, and the loader can be initialised once
    // the file is fixed.
    auto bytes = loader.LoadBytes("house/sample/00");
    ASSERT_TRUE(PumpUntilDone(bytes));
    EXPECT_TRUE(bytes.IsFailed());
    // The same loader is used for the retry, so a failed attempt must not be remembered as final.
    fixture.WriteCatalog();
    auto retry = loader.Initialize();
    ASSERT_TRUE(PumpUntilDone(retry));
    EXPECT_TRUE(retry.IsSucceeded());
}

TEST_F(LocalLoad, LoadsBytesByKeyAndSharesThemWhileHeld) {
    content::Addressables loader(fixture.Config());
    // No Initialize() call comes first: the load sees to the catalogue itself. The second request
    // is made while the first is still pending.
    auto a = loader.LoadBytes("house/sample/00");
    auto b = loader.LoadBytes("house/sample/00");
    ASSERT_TRUE(PumpUntilDone(a));
    ASSERT_TRUE(PumpUntilDone(b));
    ASSERT_TRUE(a.IsSucceeded());
    EXPECT_EQ(*a.Result(), kick);
    // Compares addresses, not contents: both holders must have one buffer, not two equal copies.
    EXPECT_EQ(a.Result().get(), b.Result().get());
    // Any kind can be read as raw bytes.
    auto cover = loader.LoadBytes("house/cover");
    ASSERT_TRUE(PumpUntilDone(cover));
    EXPECT_EQ(cover.Result()->size(), 300u);
}

TEST_F(LocalLoad, LoadsEveryRawBytesAssetOfALabelWithProgress) {
    content::Addressables loader(fixture.Config());
    auto op = loader.LoadLabel("house");
    // None is the status of an operation that is still running.
    EXPECT_EQ(op->Status(), OperationStatus::None);
    EXPECT_EQ(op->PercentComplete(), 0.0f);
    std::vector<float> seen;
    ASSERT_TRUE(Pump([&] {
        // Takes one progress value per pump. The check further down lets values repeat but not
        // fall.
        seen.push_back(op->PercentComplete());
        return op->IsDone();
    }));
    ASSERT_EQ(op->Status(), OperationStatus::Succeeded) << op->Error();
    EXPECT_STREQ(content::OperationStatusName(op->Status()), "Succeeded");
    EXPECT_EQ(op->PercentComplete(), 1.0f);
    // 150000 + 70001 = 220001 bytes: the total covers just the two samples that are loaded.
    EXPECT_EQ(op->TotalBytes(), kick.size() + snare.size());
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]);
    ASSERT_EQ(op->Assets().size(), 2u);  // the samples only: not the grid, cover or meta
    EXPECT_EQ(*op->Asset("house/sample/00"), kick);
    EXPECT_EQ(*op->Asset("house/sample/01"), snare);
    // An asset outside the label gives null, not an exception.
    EXPECT_EQ(op->Asset("trap/sample/00"), nullptr);

    // Asking for the completion after the end is allowed and gives a task that is already done.
    auto completion = op->Completion();
    EXPECT_TRUE(completion.IsDone());
    EXPECT_EQ(completion.Result(), OperationStatus::Succeeded);

    // The label's bytes are handed out again without a new read while the operation
    // holds them.
    auto again = loader.LoadBytes("house/sample/01");
    EXPECT_TRUE(again.IsDone());
    EXPECT_EQ(again.Result().get(), op->Asset("house/sample/01").get());
}

TEST_F(LocalLoad, UnknownKeysAndLabelsFailWithALoggedReason) {
    content::Addressables loader(fixture.Config());
    core::LogCapture log;
    auto bytes = loader.LoadBytes("house/sample/99");
    ASSERT_TRUE(PumpUntilDone(bytes));
    EXPECT_TRUE(bytes.IsFailed());
    // Reading the result of a failed task throws, so callers must check IsSucceeded() first or
    // catch ContentError.
    EXPECT_THROW(bytes.Result(), content::ContentError);
    EXPECT_TRUE(
        log.Contains(core::LogLevel::Error, "cannot load asset \"house/sample/99\": unknown key"));

    // A label load reports failure through its status and error text, and LoadLabel itself still
    // returns an operation.
    auto op = loader.LoadLabel("jazz");
    ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_STREQ(content::OperationStatusName(op->Status()), "Failed");
    EXPECT_EQ(op->Error(), "cannot load label \"jazz\": unknown label");
    EXPECT_TRUE(log.Contains(core::LogLevel::Error, op->Error()));
    // The completion task delivers Failed as an ordinary value, so Result() does not throw here,
    // unlike on the failed byte load above.
    EXPECT_EQ(op->Completion().Result(), OperationStatus::Failed);
}

// Damages one of the two "house" samples in three ways after the catalogue was written. Each way
// must fail the whole label with a reason that names the asset.
TEST_F(LocalLoad, DamagedOrMissingFilesFail) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* reason;
    } cases[] = {
        {"changed bytes",
         [&](const std::string& path) {
             auto changed = kick;
             // Flips one bit and keeps the length at 150000, so the size still matches and only
             // the hash can tell.
             changed[1000] ^= 1;
             ContentFixture::WriteFile(path, changed);
         },
         "SHA-256 mismatch"},
        {"shorter",
         [&](const std::string& path) {
             // One byte less, 149999 instead of 150000, is reported as a size mismatch and not as
             // a wrong hash.
             ContentFixture::WriteFile(path, std::vector<uint8_t>(kick.begin(), kick.end() - 1));
         },
         "size mismatch"},
        {"missing", [](const std::string& path) { std::filesystem::remove(path); }, "cannot open"},
    };
    const std::string path = fixture.ContentDir() + "/presets/house/samples/00-kick.ogg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the file first, so each case starts from good content and the damage of the
        // case before does not carry over.
        ContentFixture::WriteFile(path, kick);
        c.damage(path);
        core::LogCapture log;
        // A new loader per case holds no bytes from an earlier one and has to read the file.
        content::Addressables loader(fixture.Config());
        auto op = loader.LoadLabel("house");
        ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
        EXPECT_EQ(op->Status(), OperationStatus::Failed);
        EXPECT_NE(op->Error().find(c.reason), std::string::npos) << op->Error();
        EXPECT_NE(op->Error().find("house/sample/00"), std::string::npos) << op->Error();
        // The snare file is intact, yet it is not handed out either: a label gives all its assets
        // or none.
        EXPECT_TRUE(op->Assets().empty());
        EXPECT_LT(op->PercentComplete(), 1.0f);
        EXPECT_TRUE(log.ContainsSubstring(
            "cannot load asset \"house/sample/00\" from presets/house/samples/00-kick.ogg: "));
    }
}

TEST_F(LocalLoad, ReadsSettingsSynchronously) {
    content::Addressables loader(fixture.Config());
    nlohmann::json meta = loader.ReadSettings("house/meta");  // before initialisation
    EXPECT_EQ(meta["Bpm"], 125);
    EXPECT_EQ(loader.ReadSettings("PresetMetaList")["presets"][0], "house/meta");
    // The static form needs no loader, just a catalogue and the content directory.
    EXPECT_EQ(content::Addressables::ReadSettingsAsset(loader.GetCatalog(), fixture.ContentDir(),
                                                       "house/meta")["Label"],
              "house");

    const struct {
        const char* key;
        const char* reason;
    } bad[] = {{"nope", "unknown key"}, {"house/sample/00", "of kind bytes"}};
    for (const auto& b : bad) {
        // EXPECT_THROW could not look at the message, so the exception is caught by hand.
        // ADD_FAILURE is reached only if nothing was thrown.
        try {
            loader.ReadSettings(b.key);
            ADD_FAILURE() << b.key;
        } catch (const content::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
        }
    }
    // Still valid JSON but one byte shorter, so the parser would accept it and the failure must
    // come from the check against the catalogue. It also shows that the settings read earlier are
    // not served again from memory.
    ContentFixture::WriteFile(fixture.ContentDir() + "/presets/house/meta.json",
                              ContentFixture::Text("{\"Label\":\"hous\",\"Bpm\":125}"));
    EXPECT_THROW(loader.ReadSettings("house/meta"), content::ContentError);
    // Only maps a key to its path. The asset's kind does not matter here: this one is a prefab.
    EXPECT_EQ(loader.LocalPath("house/grid"), fixture.ContentDir() + "/presets/house/grid.json");
}

TEST_F(LocalLoad, ReadsLocalBytesSynchronouslyAndSharesThem) {
    content::Addressables loader(fixture.Config());
    content::BytesPtr sync = loader.ReadLocalBytes("house/sample/01");
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(*sync, snare);
    // While sync holds the buffer, the asynchronous load must return that same buffer, so both
    // ways of reading share one store.
    auto async = loader.LoadBytes("house/sample/01");
    ASSERT_TRUE(PumpUntilDone(async));
    EXPECT_EQ(async.Result().get(), sync.get());
    // The synchronous read has no task to carry an error, so it throws.
    EXPECT_THROW(loader.ReadLocalBytes("nope"), content::ContentError);
    auto changed = kick;
    // The kick has not been read by this loader yet, so nothing in memory can hide the changed
    // byte.
    changed[0] ^= 1;
    ContentFixture::WriteFile(fixture.ContentDir() + "/presets/house/samples/00-kick.ogg", changed);
    EXPECT_THROW(loader.ReadLocalBytes("house/sample/00"), content::ContentError);
}

TEST_F(LocalLoad, TheCacheDefaultsToTheDataDirectory) {
    auto config = fixture.Config();
    // An empty directory means the default: the loader fills in content-cache below the data
    // directory, and Config() shows the filled-in value.
    config.cacheDir.clear();
    content::Addressables loader(config);
    EXPECT_EQ(loader.Config().cacheDir, (os::DataDir() / "content-cache").string());
}

TEST_F(LocalLoad, DecodesImagesThroughTheInstalledDecoder) {
    content::Addressables loader(fixture.Config());
    auto none = loader.LoadImage<FakeImage>("house/cover");
    ASSERT_TRUE(PumpUntilDone(none));
    EXPECT_TRUE(none.IsFailed());  // no decoder yet

    int calls = 0;
    // Decoders are installed per image type. This one counts its calls and reads data[0], which
    // needs at least one byte; the cover has 300.
    loader.SetImageDecoder<FakeImage>([&calls](const uint8_t* data, size_t size) {
        ++calls;
        auto image = std::make_shared<FakeImage>();
        image->bytes = size;
        image->first = data[0];
        return image;
    });
    auto a = loader.LoadImage<FakeImage>("house/cover");
    ASSERT_TRUE(PumpUntilDone(a));
    ASSERT_TRUE(a.IsSucceeded());
    EXPECT_EQ(a.Result()->bytes, 300u);
    EXPECT_EQ(a.Result()->first, ContentFixture::MakeBytes(300, 4)[0]);
    auto b = loader.LoadImage<FakeImage>("house/cover");
    ASSERT_TRUE(PumpUntilDone(b));
    EXPECT_EQ(a.Result().get(), b.Result().get());
    // The second load found the image still held by a, so it was shared and not decoded again.
    EXPECT_EQ(calls, 1);

    // A raw sample is refused by its kind, although a decoder is now installed.
    auto notImage = loader.LoadImage<FakeImage>("house/sample/00");
    ASSERT_TRUE(PumpUntilDone(notImage));
    EXPECT_TRUE(notImage.IsFailed());

    core::LogCapture log;
    // An exception from the decoder must not escape into the pump. It becomes a failed task, and
    // its text ends up in the log with the key and the file.
    loader.SetImageDecoder<FakeImage>([](const uint8_t*, size_t) -> std::shared_ptr<FakeImage> {
        throw std::runtime_error("not a PNG");
    });
    // Drops both holders of the shared image. While one is held, the next load could be given that
    // image and the throwing decoder would not be called.
    a = {};
    b = {};
    auto broken = loader.LoadImage<FakeImage>("house/cover");
    ASSERT_TRUE(PumpUntilDone(broken));
    EXPECT_TRUE(broken.IsFailed());
    EXPECT_TRUE(log.ContainsSubstring(
        "cannot decode image \"house/cover\" (presets/house/cover.png): not a PNG"));
}

TEST_F(LocalLoad, RemoteAssetsNeedTheRemoteStorage) {
    fixture.AddRemote("lofi/sample/00", {"lofi"}, "presets/lofi/00.ogg",
                      ContentFixture::MakeBytes(100, 9));
    // The constructor has already written a catalogue without this asset, so it is written again.
    fixture.WriteCatalog();
    core::LogCapture log;
    content::Addressables loader(fixture.Config());
    auto bytes = loader.LoadBytes("lofi/sample/00");
    ASSERT_TRUE(PumpUntilDone(bytes));
    EXPECT_TRUE(bytes.IsFailed());
    EXPECT_TRUE(
        log.ContainsSubstring("cannot load asset \"lofi/sample/00\" from "
                              "remote://presets/lofi/00.ogg: no resource provider"));
}

}  // namespace

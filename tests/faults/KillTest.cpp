// Kills at random moments: the app is started for real (headless, scripted) and killed
// with SIGKILL while it records, saves a take, writes its settings or downloads a kit;
// then it is started again (or the stores are opened directly) and everything it keeps
// must be whole: the settings store passes SQLite's integrity check, every listed record
// has its file (which decodes) and its length, no temp file is left among the records,
// a take cut short comes back as a recovered record, and the content cache holds only
// files whose SHA-256 matches the catalogue. SIGINT and SIGTERM must end a run as closing
// the window does. The random moments come from one seed, printed (repeat a run with
// LOOPGRID_FAULTS_SEED); LOOPGRID_FAULTS_ROUNDS multiplies the rounds (./test
// --faults-long).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec/Mp3Decoder.h"
#include "content/Sha256.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kLoopgrid = LOOPGRID_BIN;
const fs::path kStoreWriter = STORE_WRITER_BIN;
const fs::path kContent = CONTENT_DIR;
const fs::path kSettings = SETTINGS_DIR;

int Rounds(int base) {
    const char* env = std::getenv("LOOPGRID_FAULTS_ROUNDS");
    const int factor = env ? std::max(1, std::atoi(env)) : 1;
    return base * factor;
}

std::mt19937& Random() {
    static std::mt19937 rng = [] {
        const char* env = std::getenv("LOOPGRID_FAULTS_SEED");
        const unsigned seed =
            env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : std::random_device{}();
        std::printf("faults: seed %u (repeat with LOOPGRID_FAULTS_SEED=%u)\n", seed, seed);
        return std::mt19937(seed);
    }();
    return rng;
}

double Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(Random());
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A process started with an argument vector (no shell), its output in files.
class Process {
  public:
    Process(const std::vector<std::string>& args, const fs::path& outFile) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            _pid = -1;
        _started = Clock::now();
    }
    ~Process() {
        if (_pid > 0 && !_status) {
            ::kill(_pid, SIGKILL);
            Wait(std::chrono::seconds(30));
        }
    }
    pid_t Pid() const { return _pid; }
    double Seconds() const {
        return std::chrono::duration<double>(Clock::now() - _started).count();
    }
    void Signal(int sig) const { ::kill(_pid, sig); }
    // The exit status once the process has ended within the deadline (a generous one:
    // real processes on a shared machine).
    std::optional<int> Wait(std::chrono::seconds deadline = std::chrono::seconds(120)) {
        const auto until = Clock::now() + deadline;
        while (!_status) {
            int status = 0;
            const pid_t r = ::waitpid(_pid, &status, WNOHANG);
            if (r == _pid)
                _status = status;
            else if (Clock::now() > until)
                return std::nullopt;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return _status;
    }
    bool Running() {
        if (_status)
            return false;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid)
            _status = status;
        return !_status;
    }

  private:
    pid_t _pid = -1;
    std::optional<int> _status;
    Clock::time_point _started;
};

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The key/value store's value of a key, read with SQLite itself.
std::optional<std::string> StoredValue(const fs::path& dataDir, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2((dataDir / "settings.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return value;
}

std::string IntegrityCheck(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

class Kills : public ::testing::Test {
  protected:
    fs::path Data() const { return dir.Path() / "data"; }
    fs::path Records() const { return Data() / "records"; }
    fs::path Log() const { return dir.Path() / "runs.txt"; }

    std::vector<std::string> App(const std::vector<std::string>& extra,
                                 const fs::path& binary = kLoopgrid, bool window = false) const {
        std::vector<std::string> args{binary.string(), "--data-dir", Data().string()};
        if (!window)
            args.push_back("--headless");
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    fs::path WriteScript(const std::string& name, const nlohmann::json& steps) const {
        const fs::path p = dir.Path() / name;
        std::ofstream(p) << steps.dump(1);
        return p;
    }
    // A start that only opens the stores (and recovers leftovers) and quits.
    void StartAgain() {
        Process p(App({"--virtual-time", "--scene", "Gallery", "--quit-after", "0.1"}), Log());
        const auto status = p.Wait();
        ASSERT_TRUE(ExitedWith(status, 0)) << "a start after a kill failed:\n"
                                           << ReadFile(Log()).substr(0, 4000);
    }
    // What must hold after a kill and a new start.
    void CheckRecordsAndStores(size_t* recordCount = nullptr) {
        EXPECT_EQ(IntegrityCheck(Data() / "settings.sqlite"), "ok");
        size_t records = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Records(), ec)) {
            const std::string name = e.path().filename().string();
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a stray temporary file";
            EXPECT_EQ(name.find(".copy"), std::string::npos) << "a stray temporary file";
            if (e.path().extension() != ".mp3")
                continue;
            ++records;
            const std::string record = e.path().stem().string();
            EXPECT_TRUE(StoredValue(Data(), "reclen_" + record).has_value())
                << "a record without its length";
            try {
                const auto pcm = codec::DecodeMp3File(e.path().string());
                EXPECT_GT(pcm.Frames(), 0u);
            } catch (const std::exception& ex) {
                ADD_FAILURE() << "the record does not decode: " << ex.what();
            }
        }
        for (const auto& e : fs::directory_iterator(Data(), ec)) {
            const std::string name = e.path().filename().string();
            EXPECT_NE(name.rfind("record_tmp", 0), 0u)
                << name << ": a temp record neither recovered nor cleaned up";
        }
        if (recordCount)
            *recordCount = records;
    }

    testsupport::TempDir dir;
};

// The record flow: two loops, a take of about two seconds, saved under the default name,
// then `linger` seconds on the records list before the script quits.
nlohmann::json RecordScript(bool tutorial, double linger = 0.3) {
    nlohmann::json s = nlohmann::json::array();
    s.push_back(
        {{"waitFor", "MainScene/Launchpad/Transport/RecordSlot/Status/Ready"}, {"timeout", 60}});
    s.push_back({{"tap", "MainScene/Launchpad/PadsPanel/Grid/Pad 0"}});
    s.push_back({{"tap", "MainScene/Launchpad/PadsPanel/Grid/Pad 6"}});
    s.push_back({{"wait", 0.3}});
    s.push_back({{"tap", "MainScene/Launchpad/Transport/RecordSlot/RecordButton"}});
    if (tutorial) {
        s.push_back({{"waitFor", "MainScene/Tutorial/FirstRecordTutorPanel"}, {"timeout", 5}});
        s.push_back({{"tap", "MainScene/Tutorial/FirstRecordTutorPanel"}});
    }
    s.push_back({{"wait", 2.0}});
    s.push_back({{"tap", "MainScene/Launchpad/Transport/RecordSlot/RecordButton"}});
    s.push_back({{"waitFor", "MainScene/RecordSaveDialog/Panel/StateDialog"}, {"timeout", 30}});
    s.push_back({{"wait", 0.2}});
    s.push_back({{"tap", "MainScene/RecordSaveDialog/Panel/StateDialog/Save"}});
    s.push_back({{"waitFor", "MainScene/RecordsList"}, {"timeout", 10}});
    s.push_back({{"wait", linger}});
    s.push_back({{"quit", true}});
    return s;
}

// Seconds from the start until the log shows `text` (polled while the run goes on), and
// the run's whole length.
struct Timing {
    double until = -1;
    double total = -1;
};

Timing TimeRun(Process& p, const fs::path& log, const std::string& text) {
    Timing t;
    while (p.Running() && p.Seconds() < 120) {
        if (t.until < 0 && ReadFile(log).find(text) != std::string::npos)
            t.until = p.Seconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    t.total = p.Seconds();
    return t;
}

}  // namespace

TEST_F(Kills, DuringARecordingAndItsSaveNoTakeIsLostAndNoRecordIsHalfMade) {
    const std::vector<std::string> run = {"--scene", "PresetLoadingScene", "--content",
                                          kContent.string(), "--script"};
    // One whole run first: it dismisses the first-record tutorial and times the save.
    const fs::path first = WriteScript("first.json", RecordScript(true));
    const fs::path take = WriteScript("take.json", RecordScript(false));
    const fs::path appLog = Data() / "logs" / "loopgrid.log";
    Timing timing;
    {
        std::vector<std::string> args = run;
        args.push_back(first.string());
        Process p(App(args), Log());
        timing = TimeRun(p, appLog, "smooth mute true");
        ASSERT_TRUE(ExitedWith(p.Wait(), 0)) << ReadFile(Log()).substr(0, 4000);
    }
    ASSERT_GT(timing.until, 0) << "the save was never pressed";
    size_t records = 0;
    CheckRecordsAndStores(&records);
    ASSERT_EQ(records, 1u);
    std::printf("faults: a recording run takes %.2f s, the save is pressed at %.2f s\n",
                timing.total, timing.until);
    const int rounds = Rounds(4);
    for (int round = 0; round < rounds; ++round) {
        // Half the kills anywhere in the run, half around the save (the rename and the
        // length written).
        const double at = round % 2 == 0 ? Uniform(0.2, timing.total)
                                         : Uniform(timing.until - 0.25, timing.until + 0.15);
        SCOPED_TRACE("round " + std::to_string(round) + ": SIGKILL at " + std::to_string(at) +
                     " s");
        std::printf("faults: recording round %d: SIGKILL at %.3f s\n", round, at);
        std::vector<std::string> args = run;
        args.push_back(take.string());
        {
            Process p(App(args), Log());
            while (p.Running() && p.Seconds() < at)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p.Signal(SIGKILL);
            ASSERT_TRUE(p.Wait().has_value());
        }
        StartAgain();
        size_t now = 0;
        CheckRecordsAndStores(&now);
        EXPECT_GE(now, records) << "a record was lost";
        records = now;
        if (HasFailure())
            break;
    }
    size_t recovered = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Records(), ec))
        recovered += e.path().filename().string().rfind("Recovered take", 0) == 0 &&
                     e.path().extension() == ".mp3";
    std::printf("faults: %d kills survived: %zu records, %zu of them recovered takes\n", rounds,
                records, recovered);
}

TEST_F(Kills, DuringQuitSignalsTheRunEndsAsWhenTheWindowCloses) {
    // The signal comes at most 1.5 s into the take or 0.6 s after it: the script stays on
    // long enough after saving that a fast run never quits on its own before the signal.
    const fs::path first = WriteScript("first.json", RecordScript(true, 5.0));
    const std::vector<std::string> run = {"--scene", "PresetLoadingScene", "--content",
                                          kContent.string(), "--script"};
    const fs::path appLog = Data() / "logs" / "loopgrid.log";
    // Half the rounds in a window, on a virtual X display of the test's own.
    std::optional<Process> xvfb;
    if (fs::exists("/usr/bin/Xvfb")) {
        xvfb.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp"},
                     dir.Path() / "xvfb.txt");
        std::string display;
        for (int i = 0; i < 2000 && display.empty() && xvfb->Running(); ++i) {
            const std::string text = ReadFile(dir.Path() / "xvfb.txt");
            if (const size_t nl = text.find('\n'); nl != std::string::npos)
                display = ":" + text.substr(0, nl);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (display.empty())
            xvfb.reset();
        else
            ::setenv("DISPLAY", display.c_str(), 1);
    }
    const int rounds = Rounds(4);
    for (int round = 0; round < rounds; ++round) {
        const int sig = round % 2 == 0 ? SIGTERM : SIGINT;
        const char* name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
        // While the take is recorded, or once it is finished, while it is being saved.
        const bool duringTake = round % 4 < 2;
        const bool window = xvfb && (round % 4 == 1 || round % 4 == 2);
        SCOPED_TRACE(std::string(name) + (duringTake ? " during the take" : " during the save") +
                     (window ? ", in a window" : ", headless"));
        fs::remove_all(Data());
        std::vector<std::string> args = run;
        args.push_back(first.string());
        Process p(App(args, kLoopgrid, window), Log());
        const std::string mark = duringTake ? "Record Start" : "Record finished:";
        while (p.Running() && ReadFile(appLog).find(mark) == std::string::npos && p.Seconds() < 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double extra = duringTake ? Uniform(0.0, 1.5) : Uniform(0.0, 0.6);
        std::printf("faults: %s %.3f s after \"%s\"%s\n", name, extra, mark.c_str(),
                    window ? " (window)" : "");
        std::this_thread::sleep_for(std::chrono::duration<double>(extra));
        p.Signal(sig);
        const auto status = p.Wait();
        ASSERT_TRUE(ExitedWith(status, 0)) << ReadFile(Log()).substr(0, 4000);
        const std::string log = ReadFile(appLog);
        EXPECT_NE(log.find(std::string(name) + " received: quitting"), std::string::npos);
        if (duringTake) {
            EXPECT_NE(log.find("Record finished at exit"), std::string::npos);
            EXPECT_NE(log.find("an unsaved recording was kept at"), std::string::npos);
        }
        // The take is a record at the next start: saved, or recovered whole.
        StartAgain();
        size_t records = 0;
        CheckRecordsAndStores(&records);
        EXPECT_EQ(records, 1u);
        if (duringTake) {
            EXPECT_NE(ReadFile(appLog).find("as \"Recovered take"), std::string::npos);
        }
    }
}

TEST_F(Kills, DuringSettingsWritesTheStoresStillOpen) {
    fs::create_directories(Data());
    const int rounds = Rounds(12);
    for (int round = 0; round < rounds; ++round) {
        const double at = Uniform(0.02, 0.4);
        SCOPED_TRACE("SIGKILL at " + std::to_string(at) + " s");
        {
            Process p({kStoreWriter.string(), "write", Data().string()}, Log());
            std::this_thread::sleep_for(std::chrono::duration<double>(at));
            p.Signal(SIGKILL);
            ASSERT_TRUE(p.Wait().has_value());
        }
        Process check({kStoreWriter.string(), "check", Data().string()}, Log());
        EXPECT_TRUE(ExitedWith(check.Wait(), 0)) << ReadFile(Log()).substr(0, 4000);
    }
    std::printf("faults: %d settings kills, last check: %s\n", rounds,
                ReadFile(Log()).substr(ReadFile(Log()).rfind("stores")).c_str());
}

TEST_F(Kills, DuringAKitDownloadTheCacheHoldsOnlyVerifiedFiles) {
    // The kit's samples come from a local web server: a copy of the app whose settings
    // (found next to the executable) name the server, and the built content whose lofi kit
    // is remote.
    testsupport::TestHttpServer server;
    const fs::path remote = kContent / "remote";
    // What the cache may hold: what the server serves (the kits' samples in the catalogue,
    // the house adverts in their inventory), by SHA-256.
    std::set<std::string> servedHashes;
    for (const auto& e : fs::recursive_directory_iterator(remote)) {
        if (!e.is_regular_file())
            continue;
        const std::string body = ReadFile(e.path());
        servedHashes.insert(
            content::Sha256::Hex(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        server.SetFile("/" + fs::relative(e.path(), remote).generic_string(),
                       std::vector<uint8_t>(body.begin(), body.end()));
    }
    const fs::path bin = dir.Path() / "bin";
    fs::create_directories(bin / "data" / "settings");
    fs::copy_file(kLoopgrid, bin / "loopgrid");
    auto settings = nlohmann::json::parse(ReadFile(kSettings / "GlobalSettings.json"));
    settings["RemoteContentUrl"] = server.BaseUrl();
    std::ofstream(bin / "data" / "settings" / "GlobalSettings.json") << settings.dump(1);
    fs::create_directories(Data());
    Process seed(
        {kStoreWriter.string(), "set", Data().string(), "last_loaded_preset_label", "lofi"}, Log());
    ASSERT_TRUE(ExitedWith(seed.Wait(), 0));

    // The kit's samples, which a whole run leaves in the cache.
    std::set<std::string> remoteHashes;
    const auto catalog = nlohmann::json::parse(ReadFile(kContent / "catalog.json"));
    for (const auto& a : catalog["assets"]) {
        if (a.value("location", "").rfind("remote://", 0) == 0)
            remoteHashes.insert(a.value("sha256", ""));
    }
    ASSERT_FALSE(remoteHashes.empty());
    const fs::path cache = Data() / "content-cache";
    auto checkCache = [&](bool afterStart) {
        std::error_code ec;
        size_t samples = 0;
        for (const auto& e : fs::directory_iterator(cache, ec)) {
            const std::string name = e.path().filename().string();
            SCOPED_TRACE(name);
            if (!afterStart && e.path().extension() == ".part")
                continue;  // a dead download's leftover: the next start removes it
            EXPECT_TRUE(servedHashes.count(name)) << "a file nobody serves";
            samples += remoteHashes.count(name);
            const std::string body = ReadFile(e.path());
            EXPECT_EQ(
                content::Sha256::Hex(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                name);
        }
        if (afterStart) {
            EXPECT_EQ(samples, remoteHashes.size()) << "the kit is not complete in the cache";
        }
    };
    const fs::path script = WriteScript(
        "kit.json", nlohmann::json::array(
                        {{{"waitFor", "MainScene/Launchpad/Transport/RecordSlot/Status/Ready"},
                          {"timeout", 60}},
                         {{"quit", true}}}));
    const std::vector<std::string> run = {"--scene",         "PresetLoadingScene", "--content",
                                          kContent.string(), "--script",           script.string()};
    double total = 0;
    {
        // A whole run times the download (and then the cache starts empty again).
        Process p(App(run, bin / "loopgrid"), Log());
        ASSERT_TRUE(ExitedWith(p.Wait(), 0)) << ReadFile(Log()).substr(0, 4000);
        total = p.Seconds();
        checkCache(true);
        ASSERT_GT(server.TotalRequests(), 0) << "nothing was downloaded";
    }
    const int rounds = Rounds(3);
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(cache);
        const double at = Uniform(0.1, total);
        SCOPED_TRACE("SIGKILL at " + std::to_string(at) + " s");
        std::printf("faults: download round %d: SIGKILL at %.3f s of %.2f\n", round, at, total);
        {
            Process p(App(run, bin / "loopgrid"), Log());
            while (p.Running() && p.Seconds() < at)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p.Signal(SIGKILL);
            ASSERT_TRUE(p.Wait().has_value());
        }
        checkCache(false);
        // The next start finishes the kit from what the cache holds.
        Process again(App(run, bin / "loopgrid"), Log());
        EXPECT_TRUE(ExitedWith(again.Wait(), 0)) << ReadFile(Log()).substr(0, 4000);
        checkCache(true);
        EXPECT_EQ(IntegrityCheck(Data() / "settings.sqlite"), "ok");
        if (HasFailure())
            break;
    }
}

/*
 * Turns named app events into calls on the analytics back ends. The event methods end in the
 * LOG_EVENT overload that takes a parameter set, which sends to the primary back end once Firebase
 * is initialised and to the secondary one regardless. Back-end calls run inside Guarded, so a
 * reporting failure is logged locally and does not disturb the app. Three start times are shared
 * state: a start method stores one, and the matching finish method reports the seconds elapsed
 * since.
 */
#include "services/AnalyticsHelper.h"

#include <fmt/format.h>

#include "core/FrameClock.h"
#include "core/Log.h"
#include "os/AppInfo.h"
#include "services/AnalyticsEvents.h"
#include "services/AnalyticsPlatform.h"
#include "services/FirebaseCheckerScript.h"

namespace services {

using E = AnalyticsEvents;

// Runs one back-end step; whatever it throws is logged locally as an exception and goes
// no further, not even when logging it fails.
template <class F>
void Guarded(F&& step) noexcept {
    // The outer handler takes any type of exception, not just std::exception. The inner try is
    // needed because logging may throw as well, and an exception leaving a noexcept function would
    // end the program.
    try {
        step();
    } catch (...) {
        try {
            core::Log::Exception(std::current_exception());
        } catch (...) {
        }
    }
}

// Uses the frame clock's wall time, the same source as the advert pacing, so code that controls
// that clock controls these durations too.
AnalyticsHelper::Clock::time_point AnalyticsHelper::Now() {
    return core::FrameClock::Instance().WallNow();
}

// Up to 15 significant digits with no padding: 12.5 gives "12.5" and 3.0 gives "3".
std::string AnalyticsHelper::FormatSeconds(double seconds) {
    // fmt never uses the locale's separator unless asked to.
    return fmt::format("{:.15g}", seconds);
}

// Keeps the fraction: the difference is converted to double seconds, so 1500 ms gives "1.5", not
// "1".
std::string AnalyticsHelper::SecondsSince(Clock::time_point start) {
    return FormatSeconds(std::chrono::duration<double>(Now() - start).count());
}

void AnalyticsHelper::LOG_EVENT(const std::string& baseEvent) {
    LOG_EVENT(baseEvent, AnalyticsParameters{});
}

void AnalyticsHelper::LOG_EVENT(const std::string& baseEvent, const std::string& key,
                                const std::string& value) {
    LOG_EVENT(baseEvent, AnalyticsParameters{{key, value}});
}

void AnalyticsHelper::LOG_EVENT(const std::string& baseEvent,
                                const AnalyticsParameters& parameters) {
    Guarded([&] {
        // The flag is atomic and is read at each event. Events sent before initialisation reach
        // only the secondary back end; they are not queued for the primary one.
        if (FirebaseCheckerScript::isInitialized.load())
            AnalyticsPlatform::Primary()->LogEvent(baseEvent, parameters);
        AnalyticsPlatform::Secondary()->ReportEvent(baseEvent, parameters);
    });
}

void AnalyticsHelper::LOG_CRASHLYTICS_EVENT(const std::string& msg) {
    Guarded([&] {
        // Messages that come too early are dropped, with a local note in their place.
        if (!FirebaseCheckerScript::isInitialized.load()) {
            core::Log::Info("crashlytics is not initialized yet");
            return;
        }
        AnalyticsPlatform::Crash()->Log(msg);
    });
}

namespace {

// Records an error (a std::exception or an exception_ptr) with the crash reporter, then
// logs it; neither step lets a failure reach the caller.
template <class Error>
void RecordAndLogException(const Error& e) {
    // A template so that both LOG_EXCEPTION overloads share one path while the crash reporter and
    // the log still receive the error in its own type.
    Guarded([&] {
        if (!FirebaseCheckerScript::isInitialized.load()) {
            core::Log::Info("crashlytics is not initialized yet");
            return;
        }
        // Has its own guard so that a failure while recording does not skip the local log on the
        // next line; the outer guard covers that log.
        Guarded([&] { AnalyticsPlatform::Crash()->RecordException(e); });
        core::Log::Exception(e);
    });
}

}  // namespace

void AnalyticsHelper::LOG_EXCEPTION(const std::exception& e) {
    RecordAndLogException(e);
}

void AnalyticsHelper::LOG_EXCEPTION(std::exception_ptr e) {
    RecordAndLogException(e);
}

// The parentheses around the name stop a function-like macro called TEST, such as GoogleTest's,
// from expanding here: such a macro is replaced only when its name is directly followed by an
// opening parenthesis.
void(AnalyticsHelper::TEST)() {
    // Guarded separately, so the test event is sent even if flushing fails. The flush comes first
    // and therefore covers earlier events, not this one.
    Guarded([] { AnalyticsPlatform::Secondary()->Flush(); });
    LOG_EVENT(E::TEST, {{"version", os::AppInfo::Version()}, {"id", os::AppInfo::PackageId()}});
}

void AnalyticsHelper::SCREEN_INIT() {
    LOG_EVENT(E::SCREEN_INIT);
}
void AnalyticsHelper::SCREEN_LOADING() {
    LOG_EVENT(E::SCREEN_LOADING);
}
void AnalyticsHelper::SCREEN_LAUNCHPAD() {
    LOG_EVENT(E::SCREEN_LAUNCHPAD);
}
// Same event name as the overload without arguments; only the session parameter tells the two
// apart. Parameter values are text, hence the conversion.
void AnalyticsHelper::SCREEN_LAUNCHPAD(int sessionId) {
    LOG_EVENT(E::SCREEN_LAUNCHPAD, PARAMETER_SESSION, std::to_string(sessionId));
}
void AnalyticsHelper::SCREEN_PRESET_MANAGER() {
    LOG_EVENT(E::SCREEN_PRESET_MANAGER);
}
void AnalyticsHelper::SCREEN_RECORDS_LIST() {
    LOG_EVENT(E::SCREEN_RECORDS_LIST);
}
void AnalyticsHelper::BACK_PRESSED() {
    LOG_EVENT(E::BACK_PRESSED);
}
void AnalyticsHelper::RECORD_START() {
    // Overwritten by each start, so RECORD_STOP measures from the latest one.
    recordTimeStart = Now();
    LOG_EVENT(E::RECORD_START);
}
void AnalyticsHelper::RECORD_STOP() {
    LOG_EVENT(E::RECORD_STOP, "seconds", SecondsSince(recordTimeStart));
}
void AnalyticsHelper::RECORD_DIALOG_SHOWED() {
    LOG_EVENT(E::RECORD_DIALOG_SHOWED);
}
void AnalyticsHelper::RECORD_X_BUTTON_PRESSED() {
    LOG_EVENT(E::RECORD_X_BUTTON_PRESSED);
}
void AnalyticsHelper::RECORD_SAVE_BUTTON_PRESSED() {
    // Starts the timing that RECORD_SAVED ends, so its seconds cover the saving and not the
    // recording.
    recordSaveTime = Now();
    LOG_EVENT(E::RECORD_SAVE_BUTTON_PRESSED);
}
void AnalyticsHelper::RECORD_SAVED() {
    LOG_EVENT(E::RECORD_SAVED, "seconds", SecondsSince(recordSaveTime));
}
void AnalyticsHelper::RECORD_SHARE_BUTTON_PRESSED() {
    LOG_EVENT(E::RECORD_SHARE_BUTTON_PRESSED);
}
void AnalyticsHelper::LAUNCHPAD_FX_SHOWED() {
    LOG_EVENT(E::LAUNCHPAD_FX_SHOWED);
}
void AnalyticsHelper::LAUNCHPAD_XY_OPENED() {
    LOG_EVENT(E::LAUNCHPAD_XY_OPENED);
}
void AnalyticsHelper::LAUNCHPAD_VOLUMES_OPENED() {
    LOG_EVENT(E::LAUNCHPAD_VOLUMES_OPENED);
}
void AnalyticsHelper::LAUNCHPAD_FILTERS_OPENED() {
    LOG_EVENT(E::LAUNCHPAD_FILTERS_OPENED);
}
void AnalyticsHelper::LAUNCHPAD_RECORDS_LIST_BTN_PRESSED() {
    LOG_EVENT(E::LAUNCHPAD_RECORDS_LIST_BTN_PRESSED);
}
// The preset events carry the caller's string unchanged under the shared PARAMETER_PRESET key, so
// they can be grouped by preset.
void AnalyticsHelper::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED(const std::string& preset) {
    LOG_EVENT(E::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED, PARAMETER_PRESET, preset);
}
void AnalyticsHelper::LAUNCHPAD_LOADING_PRESET_STARTED(const std::string& preset) {
    LOG_EVENT(E::LAUNCHPAD_LOADING_PRESET_STARTED, PARAMETER_PRESET, preset);
}
void AnalyticsHelper::LAUNCHPAD_LOADING_PRESET_FINISHED(const std::string& preset) {
    LOG_EVENT(E::LAUNCHPAD_LOADING_PRESET_FINISHED, PARAMETER_PRESET, preset);
}
void AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_BTN_PRESSED(const std::string& preset) {
    LOG_EVENT(E::PRESET_MANAGER_DOWNLOAD_PRESET_BTN_PRESSED, PARAMETER_PRESET, preset);
}
void AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_STARTED(const std::string& preset) {
    // One start time serves all presets: a new download replaces it, whichever preset it is for.
    presetDownloadStartTime = Now();
    LOG_EVENT(E::PRESET_MANAGER_DOWNLOAD_PRESET_STARTED, PARAMETER_PRESET, preset);
}
void AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED(const std::string& preset) {
    LOG_EVENT(E::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED,
              {{PARAMETER_PRESET, preset}, {"seconds", SecondsSince(presetDownloadStartTime)}});
}
void AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR(const std::string& preset) {
    // Carries the same parameters as the successful finish, so failed and completed downloads can
    // be compared by duration.
    LOG_EVENT(E::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR,
              {{PARAMETER_PRESET, preset}, {"seconds", SecondsSince(presetDownloadStartTime)}});
}
void AnalyticsHelper::PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED(const std::string& preset) {
    LOG_EVENT(E::PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED, PARAMETER_PRESET, preset);
}
void AnalyticsHelper::PRESET_MANAGER_X_BUTTON_PRESSED(const std::string& preset) {
    LOG_EVENT(E::PRESET_MANAGER_X_BUTTON_PRESSED, PARAMETER_PRESET, preset);
}
// The three advert events share the keys "placement", "type" and "result", so one advert can be
// followed from request to closing. AdMobService posts the started and watched ones to the main
// thread before calling here.
void AnalyticsHelper::ADS_AVAILABLE(const std::string& placement, const std::string& type,
                                    const std::string& result) {
    LOG_EVENT(E::ADS_AVAILABLE, {{"placement", placement}, {"type", type}, {"result", result}});
}
void AnalyticsHelper::ADS_STARTED(const std::string& placement, const std::string& type,
                                  const std::string& result) {
    LOG_EVENT(E::ADS_STARTED, {{"placement", placement}, {"type", type}, {"result", result}});
}
void AnalyticsHelper::ADS_WATCHED(const std::string& placement, const std::string& type,
                                  const std::string& result) {
    LOG_EVENT(E::ADS_WATCHED, {{"placement", placement}, {"type", type}, {"result", result}});
}
void AnalyticsHelper::RATE_US_SHOWED() {
    LOG_EVENT(E::RATE_US_SHOWED);
}
void AnalyticsHelper::RATE_US_NEVER() {
    LOG_EVENT(E::RATE_US_NEVER);
}
void AnalyticsHelper::RATE_US_LATER() {
    LOG_EVENT(E::RATE_US_LATER);
}
void AnalyticsHelper::RATE_US_NOW() {
    LOG_EVENT(E::RATE_US_NOW);
}

}  // namespace services

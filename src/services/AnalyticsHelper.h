#pragma once
// The analytics facade: one operation per event, each sending a fixed event name with
// fixed parameter names to the primary back-end (once the platform is ready) and the
// secondary back-end, plus the crash-log operations. Back-end failures are caught and
// logged here; they never reach the caller.

#include <chrono>
#include <exception>
#include <string>

#include "services/AnalyticsParameters.h"

namespace services {

class AnalyticsHelper {
  public:
    static constexpr const char* PARAMETER_PRESET = "preset";
    static constexpr const char* PARAMETER_SESSION = "session";

    using Clock = std::chrono::system_clock;
    static inline Clock::time_point recordTimeStart{};
    static inline Clock::time_point recordSaveTime{};
    static inline Clock::time_point presetDownloadStartTime{};

    // Sending primitives.
    static void LOG_EVENT(const std::string& baseEvent);
    static void LOG_EVENT(const std::string& baseEvent, const std::string& key,
                          const std::string& value);
    static void LOG_EVENT(const std::string& baseEvent, const AnalyticsParameters& parameters);
    static void LOG_CRASHLYTICS_EVENT(const std::string& msg);
    static void LOG_EXCEPTION(const std::exception& e);
    static void LOG_EXCEPTION(std::exception_ptr e);
    // Flushes the secondary back-end, then sends "TEST" with the app's version and id.
    // (Named in parentheses so a TEST macro of a test framework cannot expand it; call
    // it as (AnalyticsHelper::TEST)() where such a macro is defined.)
    static void(TEST)();

    // Event operations.
    static void SCREEN_INIT();
    static void SCREEN_LOADING();
    static void SCREEN_LAUNCHPAD();
    static void SCREEN_LAUNCHPAD(int sessionId);
    static void SCREEN_PRESET_MANAGER();
    static void SCREEN_RECORDS_LIST();
    static void BACK_PRESSED();
    static void RECORD_START();
    static void RECORD_STOP();
    static void RECORD_DIALOG_SHOWED();
    static void RECORD_X_BUTTON_PRESSED();
    static void RECORD_SAVE_BUTTON_PRESSED();
    static void RECORD_SAVED();
    static void RECORD_SHARE_BUTTON_PRESSED();
    static void LAUNCHPAD_FX_SHOWED();
    static void LAUNCHPAD_XY_OPENED();
    static void LAUNCHPAD_VOLUMES_OPENED();
    static void LAUNCHPAD_FILTERS_OPENED();
    static void LAUNCHPAD_RECORDS_LIST_BTN_PRESSED();
    static void LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED(const std::string& preset);
    static void LAUNCHPAD_LOADING_PRESET_STARTED(const std::string& preset);
    static void LAUNCHPAD_LOADING_PRESET_FINISHED(const std::string& preset);
    static void PRESET_MANAGER_DOWNLOAD_PRESET_BTN_PRESSED(const std::string& preset);
    static void PRESET_MANAGER_DOWNLOAD_PRESET_STARTED(const std::string& preset);
    static void PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED(const std::string& preset);
    static void PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR(const std::string& preset);
    static void PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED(const std::string& preset);
    static void PRESET_MANAGER_X_BUTTON_PRESSED(const std::string& preset);
    static void ADS_AVAILABLE(const std::string& placement, const std::string& type,
                              const std::string& result);
    static void ADS_STARTED(const std::string& placement, const std::string& type,
                            const std::string& result);
    static void ADS_WATCHED(const std::string& placement, const std::string& type,
                            const std::string& result);
    static void RATE_US_SHOWED();
    static void RATE_US_NEVER();
    static void RATE_US_LATER();
    static void RATE_US_NOW();

    // A duration in seconds as sent in "seconds": general format, up to 15 significant
    // digits, point as decimal separator ("2.5").
    static std::string FormatSeconds(double seconds);

  private:
    static Clock::time_point Now();
    static std::string SecondsSince(Clock::time_point start);
};

}  // namespace services

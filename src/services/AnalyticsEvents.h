/*
 * Holds the strings that AnalyticsHelper hands to LOG_EVENT as event names; it has no state and
 * needs no instance. The constant's identifier is seen only by code, while its text is what the
 * back ends receive. The two do not always match, so a constant can be renamed freely, but
 * changing its text starts a different event in the reports.
 */
#pragma once
// The analytics event names, under the names of the operations that send them.

namespace services {

class AnalyticsEvents {
  public:
    static constexpr const char* SCREEN_INIT = "screen_init";
    static constexpr const char* SCREEN_LOADING = "screen_loading";
    static constexpr const char* SCREEN_LAUNCHPAD = "screen_launchpad";
    static constexpr const char* SCREEN_PRESET_MANAGER = "screen_preset_manager";
    static constexpr const char* SCREEN_RECORDS_LIST = "screen_records_list";
    static constexpr const char* BACK_PRESSED = "back_pressed";
    // The stop event carries the seconds since the start event, and RECORD_SAVED those since the
    // save button was pressed.
    static constexpr const char* RECORD_START = "record_started";
    static constexpr const char* RECORD_STOP = "record_stopped";
    static constexpr const char* RECORD_DIALOG_SHOWED = "record_dialog_showed";
    static constexpr const char* RECORD_X_BUTTON_PRESSED = "record_x_btn_pressed";
    static constexpr const char* RECORD_SAVE_BUTTON_PRESSED = "record_save_btn_pressed";
    static constexpr const char* RECORD_SAVED = "record_saved";
    static constexpr const char* RECORD_SHARE_BUTTON_PRESSED = "record_share_btn_pressed";
    static constexpr const char* LAUNCHPAD_FX_SHOWED = "launchpad_fx_showed";
    // The capitals are part of the text sent.
    static constexpr const char* LAUNCHPAD_XY_OPENED = "launchpad_XY_opened";
    static constexpr const char* LAUNCHPAD_VOLUMES_OPENED = "launchpad_volumes_opened";
    static constexpr const char* LAUNCHPAD_FILTERS_OPENED = "launchpad_filters_opened";
    static constexpr const char* LAUNCHPAD_RECORDS_LIST_BTN_PRESSED =
        "launchpad_records_list_btn_pressed";
    static constexpr const char* LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED =
        "launchpad_preset_manager_btn_pressed";
    static constexpr const char* LAUNCHPAD_LOADING_PRESET_STARTED =
        "launchpad_loading_preset_started";
    // The text departs from the identifier's pattern: search reports for "loaded_successfully",
    // not "finished".
    static constexpr const char* LAUNCHPAD_LOADING_PRESET_FINISHED =
        "launchpad_preset_loaded_successfully";
    // A download reports the button, the start, then one of the two finished events, both with the
    // seconds since the start.
    static constexpr const char* PRESET_MANAGER_DOWNLOAD_PRESET_BTN_PRESSED =
        "preset_manager_download_btn_pressed";
    static constexpr const char* PRESET_MANAGER_DOWNLOAD_PRESET_STARTED =
        "preset_manager_download_started";
    static constexpr const char* PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED =
        "preset_manager_download_finished";
    static constexpr const char* PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR =
        "preset_manager_download_finished_ERR";
    static constexpr const char* PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED =
        "preset_manager_preset_selected";
    static constexpr const char* PRESET_MANAGER_X_BUTTON_PRESSED = "preset_manager_x_btn_pressed";
    // Sent for attempts that find no advert too; its "result" parameter tells "success" from
    // "not_loaded" or "not_initialized".
    static constexpr const char* ADS_AVAILABLE = "video_ads_available";
    static constexpr const char* ADS_STARTED = "video_ads_started";
    static constexpr const char* ADS_WATCHED = "video_ads_watch";
    static constexpr const char* RATE_US_SHOWED = "rateus_showed";
    static constexpr const char* RATE_US_NEVER = "rateus_never";
    static constexpr const char* RATE_US_LATER = "rateus_later";
    static constexpr const char* RATE_US_NOW = "rateus_rate_now";
    // Sent by AnalyticsHelper::TEST with the app's version and package id.
    static constexpr const char* TEST = "TEST";
};

}  // namespace services

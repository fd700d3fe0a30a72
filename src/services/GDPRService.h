#pragma once
// The consent service: decides at start-up whether the user falls under a data-protection
// consent rule (a geo-IP region lookup), asks such a user once through the consent start
// dialog, and keeps the two consent choices (advertising; support and analytics) in the
// key/value store. Main thread; the lookup's request runs on a worker (docs/consent.md).

#include <optional>
#include <string>
#include <vector>

#include "core/Task.h"
#include "framework/Service.h"
#include "framework/ServiceInitResult.h"
#include "settings/GDPRConfig.h"

namespace services {

class GDPRStartDialogController;

class GDPRService : public framework::Service<GDPRService> {
  public:
    struct GDPRModel {
        bool Advertising = false;
        bool SupportAndAnalytics = false;
        bool operator==(const GDPRModel&) const = default;
    };
    struct IsGdprUserResponse {
        bool success = false;
        bool isGdprUser = false;
    };

    static constexpr const char* US_CODE = "US";
    static constexpr const char* CALIFORNIA_CODE = "CA";
    // Keys of the key/value store, all integers.
    static constexpr const char* IS_GDPR_USER_KEY = "is_gdpr_user";
    static constexpr const char* PP_ACCEPTED_KEY = "pp_accepted";
    static constexpr const char* ADVERTISING_KEY = "advertising";
    static constexpr const char* SUPPORT_KEY = "support";

    // The lookup endpoint: this environment variable when set, else GlobalSettings' GeoIpUrl.
    static constexpr const char* GEOIP_URL_ENV = "LOOPGRID_GEOIP_URL";
    static constexpr int GEOIP_CONNECT_TIMEOUT_MS = 3000;
    static constexpr int GEOIP_TOTAL_TIMEOUT_MS = 5000;
    static constexpr uint64_t GEOIP_MAX_BYTES = 64 * 1024;
    // Deepest nesting of arrays and objects a reply may have.
    static constexpr int GEOIP_MAX_DEPTH = 32;

    // The start-up decision; always completes with DONE. Waits without limit while the
    // start dialog is open. Fails only when the dialog is destroyed before it is confirmed.
    core::Task<framework::ServiceInitResult> Initialize(
        GDPRStartDialogController& gdprStartDialogController,
        const settings::GDPRConfig& gdprConfig);

    bool IsGdprUser() const { return _isGdprUser; }
    // The link lists handed to Initialize; null before.
    const settings::GDPRConfig* GetGDPRConfig() const {
        return _gdprConfig ? &*_gdprConfig : nullptr;
    }
    const GDPRModel& GdprModel() const { return _gdprModel; }
    // Replaces the choices and stores both keys at once.
    void SetGdprModel(GDPRModel value);

    const std::vector<std::string>& Countries() const { return countries; }

    // The address the lookup asks ("<endpoint>/json"), or "" with `problem` set when no
    // usable endpoint is configured.
    static std::string LookupUrl(std::string* problem = nullptr);

  private:
    friend class framework::Service<GDPRService>;
    GDPRService();

    core::Task<IsGdprUserResponse> SendIsGdprUserRequest();
    bool IsConsentRegion(const std::string& countryCode, const std::string& region) const;
    void LoadGDPRModel();
    void SaveGDPRModel();
    void Reset();

    GDPRModel _gdprModel;
    std::optional<settings::GDPRConfig> _gdprConfig;
    bool _isGdprUser = false;
    std::vector<std::string> countries;
};

}  // namespace services

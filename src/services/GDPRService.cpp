/*
 * Settles the consent question at start-up: stored answers are used where they suffice, otherwise
 * a geo-IP lookup decides whether the start dialog is shown. Initialize drives this and suspends
 * twice at most, for the lookup and for the dialog. A failed lookup counts as a consent region, so
 * the user is asked rather than assumed to agree. Choices live in memory and are mirrored to the
 * key/value store.
 */
#include "services/GDPRService.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "core/BoundedJson.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "core/TestResets.h"
#include "os/HttpClient.h"
#include "os/KeyValueStore.h"
#include "os/LogText.h"
#include "scene/Ref.h"
#include "services/GDPRStartDialogController.h"
#include "services/GeoIpReply.h"
#include "settings/GlobalSettings.h"

namespace services {

using framework::ServiceInitResult;

namespace {

// An endpoint longer than this is not a setting anyone meant.
constexpr size_t kMaxEndpointLength = 2048;

bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Store writes are durable when they return; one that fails is logged and the choices stay
// in memory for this run.
void StoreInt(const char* key, int64_t value) {
    try {
        os::KeyValueStore::Instance().SetInt(key, value);
    } catch (const os::StoreError& e) {
        core::Log::Errorf("GDPRService: could not store \"{}\": {}", key, e.what());
    }
}

}  // namespace

GDPRService::GDPRService()
    : countries{"BE", "EL", "LT", "PT", "BG", "ES", "LU", "RO", "CZ", "FR", "HU",
                "SI", "DK", "HR", "MT", "SK", "DE", "IT", "NL", "FI", "EE", "CY",
                "AT", "SE", "IE", "LV", "PL", "UK", "CH", "NO", "IS", "LI"} {
    // The service lives for the process; a test binary starts each test from a fresh one.
    core::TestResets::Add([this] { Reset(); });
}

// Clears memory only; the stored keys and the country list stay.
void GDPRService::Reset() {
    _gdprModel = {};
    _gdprConfig.reset();
    _isGdprUser = false;
}

core::Task<ServiceInitResult> GDPRService::Initialize(
    GDPRStartDialogController& gdprStartDialogController, const settings::GDPRConfig& gdprConfig) {
    core::Log::Info("Initializing gdpr service");
    // Copied before any waiting, so GetGDPRConfig already returns the link lists while the dialog
    // is open.
    _gdprConfig = gdprConfig;
    // The dialog may be destroyed while the lookup is awaited; this reference lets that be
    // detected afterwards.
    scene::Ref<GDPRStartDialogController> dialog(&gdprStartDialogController);
    LoadGDPRModel();
    auto& store = os::KeyValueStore::Instance();
    // The default of 1 lets a missing key fall through; only a stored 0 takes this shortcut, which
    // grants both choices without lookup or dialog.
    if (store.GetInt(IS_GDPR_USER_KEY, 1) == 0) {
        _gdprModel = {true, true};
        SaveGDPRModel();
        _isGdprUser = false;
        co_return ServiceInitResult::DONE;
    }
    // Acceptance alone is not enough. After a failed lookup and a confirmed dialog, pp_accepted is
    // 1 but the region key may be absent, so the next start repeats the lookup instead of relying
    // on the assumed region.
    if (store.GetInt(PP_ACCEPTED_KEY, 0) == 1 && store.HasKey(IS_GDPR_USER_KEY)) {
        _isGdprUser = true;
        co_return ServiceInitResult::DONE;
    }
    auto lookup = SendIsGdprUserRequest();
    const IsGdprUserResponse response = co_await lookup;
    // Only a real answer is stored; the assumption made for a failed lookup must not become
    // permanent.
    if (response.success)
        StoreInt(IS_GDPR_USER_KEY, response.isGdprUser ? 1 : 0);
    if (response.isGdprUser) {
        if (!dialog)
            throw std::runtime_error("GDPRService: the consent start dialog is gone");
        auto shown = dialog->ShowDialog();
        _gdprModel = co_await shown;
        // Written only after the dialog has returned its choices, so a run that ends with the
        // dialog open does not count as accepted.
        StoreInt(PP_ACCEPTED_KEY, 1);
    } else {
        _gdprModel = {true, true};
    }
    SaveGDPRModel();
    _isGdprUser = response.isGdprUser;
    co_return ServiceInitResult::DONE;
}

void GDPRService::SetGdprModel(GDPRModel value) {
    _gdprModel = value;
    SaveGDPRModel();
}

void GDPRService::LoadGDPRModel() {
    auto& store = os::KeyValueStore::Instance();
    // Both keys must be present; with just one, the model is left unchanged rather than half
    // loaded.
    if (!store.HasKey(ADVERTISING_KEY) || !store.HasKey(SUPPORT_KEY))
        return;
    _gdprModel.Advertising = store.GetInt(ADVERTISING_KEY, 0) != 0;
    _gdprModel.SupportAndAnalytics = store.GetInt(SUPPORT_KEY, 0) != 0;
}

void GDPRService::SaveGDPRModel() {
    StoreInt(ADVERTISING_KEY, _gdprModel.Advertising ? 1 : 0);
    StoreInt(SUPPORT_KEY, _gdprModel.SupportAndAnalytics ? 1 : 0);
}

// Codes are compared exactly, case included. "FR" matches with any region, "US" only together with
// "CA", so "US" with "NY" gives false.
bool GDPRService::IsConsentRegion(const std::string& countryCode, const std::string& region) const {
    if (std::find(countries.begin(), countries.end(), countryCode) != countries.end())
        return true;
    return countryCode == US_CODE && region == CALIFORNIA_CODE;
}

std::string GDPRService::LookupUrl(std::string* problem) {
    auto fail = [problem](std::string why) {
        if (problem)
            *problem = std::move(why);
        return std::string();
    };
    std::string endpoint;
    std::string from;
    // A variable that is set but empty counts as unset and falls back to the settings.
    if (const char* env = std::getenv(GEOIP_URL_ENV); env && *env) {
        endpoint = env;
        from = GEOIP_URL_ENV;
    } else {
        try {
            endpoint = settings::GlobalSettings::Instance().GeoIpUrl;
        } catch (const std::exception& e) {
            return fail(std::string("no settings: ") + e.what());
        }
        from = "GeoIpUrl";
    }
    if (endpoint.empty())
        return fail("no geo-IP endpoint configured (" + from + " is empty)");
    if (endpoint.size() > kMaxEndpointLength)
        return fail(from + " is longer than " + std::to_string(kMaxEndpointLength) + " characters");
    if (!StartsWithNoCase(endpoint, "http://") && !StartsWithNoCase(endpoint, "https://"))
        return fail(from + " \"" + endpoint + "\" is not an http or https address");
    for (char c : endpoint)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return fail(from + " holds a blank or control character");
    while (endpoint.back() == '/')
        endpoint.pop_back();
    return endpoint + "/json";
}

core::Task<GDPRService::IsGdprUserResponse> GDPRService::SendIsGdprUserRequest() {
    // Not successful, yet a consent user: Initialize then shows the dialog but stores no region.
    const IsGdprUserResponse failed{false, true};
    std::string problem;
    const std::string url = LookupUrl(&problem);
    if (url.empty()) {
        core::Log::Errorf("GDPRService: region lookup failed: {}", problem);
        co_return failed;
    }
    os::HttpOptions options;
    options.connectTimeoutMs = GEOIP_CONNECT_TIMEOUT_MS;
    options.totalTimeoutMs = GEOIP_TOTAL_TIMEOUT_MS;
    options.maxBytes = GEOIP_MAX_BYTES;
    auto request = os::HttpClient::GetAsync(url, options);
    const os::HttpResponse response = co_await request;
    const os::HttpResult& result = response.result;
    if (!response.Ok()) {
        core::Log::Errorf("GDPRService: region lookup failed: {}: {} (status {}){}{}",
                          os::LogText::Escaped(url), os::HttpOutcomeName(result.outcome),
                          result.status, result.error.empty() ? "" : ": ", result.error);
        co_return failed;
    }
    std::string countryCode, region;
    // An empty text from Read means the reply was usable; otherwise it holds the reason, which is
    // escaped before it is logged.
    if (std::string bad =
            GeoIpReply::Read(response.BodyText(), GEOIP_MAX_DEPTH, countryCode, region);
        !bad.empty()) {
        core::Log::Errorf("GDPRService: region lookup failed: {}: unusable reply (status {}): {}",
                          os::LogText::Escaped(url), result.status, os::LogText::Escaped(bad));
        co_return failed;
    }
    const bool isGdprUser = IsConsentRegion(countryCode, region);
    core::Log::Infof("GDPRService: region lookup: consent user {}", isGdprUser ? "True" : "False");
    co_return IsGdprUserResponse{true, isGdprUser};
}

}  // namespace services

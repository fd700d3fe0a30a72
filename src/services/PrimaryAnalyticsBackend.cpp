/*
 * Writes each event straight to the file as an object with time, event and params, with no
 * buffering, so errors from Append reach the caller.
 */
#include "services/PrimaryAnalyticsBackend.h"

namespace services {

PrimaryAnalyticsBackend::PrimaryAnalyticsBackend() : _file("analytics/events.jsonl") {}

void PrimaryAnalyticsBackend::LogEvent(const std::string& name,
                                       const AnalyticsParameters& parameters) {
    // Starts as an object so that an event without parameters records {} and not null.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& [k, v] : parameters)
        params[k] = v;
    _file.Append(nlohmann::ordered_json{
        {"time", JsonLinesFile::Timestamp()}, {"event", name}, {"params", params}});
}

void PrimaryAnalyticsBackend::Start() {
    _file.Prepare();
}

}  // namespace services

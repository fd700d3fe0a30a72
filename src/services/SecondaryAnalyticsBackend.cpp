#include "services/SecondaryAnalyticsBackend.h"

namespace services {

SecondaryAnalyticsBackend::SecondaryAnalyticsBackend() : _file("analytics/secondary.jsonl") {}

void SecondaryAnalyticsBackend::ReportEvent(const std::string& name,
                                            const AnalyticsParameters& parameters) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& [k, v] : parameters)
        params[k] = v;
    std::lock_guard lock(_mutex);
    _buffer.push_back(nlohmann::ordered_json{
        {"time", JsonLinesFile::Timestamp()}, {"event", name}, {"params", params}});
    if (_buffer.size() >= kBufferLimit)
        FlushLocked();
}

void SecondaryAnalyticsBackend::Flush() {
    std::lock_guard lock(_mutex);
    FlushLocked();
}

void SecondaryAnalyticsBackend::FlushLocked() {
    if (_buffer.empty())
        return;
    _file.Append(_buffer);
    _buffer.clear();
}

size_t SecondaryAnalyticsBackend::Buffered() const {
    std::lock_guard lock(_mutex);
    return _buffer.size();
}

}  // namespace services

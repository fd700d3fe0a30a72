#pragma once
// The secondary analytics back-end: a separate service that needs no readiness flag. It
// buffers reported events and writes them, one JSON line each, to
// analytics/secondary.jsonl when flushed (or when the buffer fills).

#include <mutex>
#include <string>
#include <vector>

#include "services/AnalyticsParameters.h"
#include "services/JsonLinesFile.h"

namespace services {

class SecondaryAnalyticsBackend {
  public:
    static constexpr size_t kBufferLimit = 100;

    SecondaryAnalyticsBackend();
    virtual ~SecondaryAnalyticsBackend() = default;

    virtual void ReportEvent(const std::string& name, const AnalyticsParameters& parameters);
    // Writes the buffered events; on failure they stay buffered and the error is thrown.
    virtual void Flush();
    size_t Buffered() const;

    std::filesystem::path File() const { return _file.Path(); }

  private:
    void FlushLocked();
    JsonLinesFile _file;
    mutable std::mutex _mutex;
    std::vector<nlohmann::ordered_json> _buffer;
};

}  // namespace services

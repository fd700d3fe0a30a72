#pragma once
// The primary analytics back-end: every event it is sent becomes one JSON line of
// analytics/events.jsonl in the data directory. It belongs to the analytics platform
// whose readiness FirebaseCheckerScript::isInitialized reports.

#include <string>

#include "services/AnalyticsParameters.h"
#include "services/JsonLinesFile.h"

namespace services {

class PrimaryAnalyticsBackend {
  public:
    PrimaryAnalyticsBackend();
    virtual ~PrimaryAnalyticsBackend() = default;

    // Throws when the event cannot be recorded. Thread-safe.
    virtual void LogEvent(const std::string& name, const AnalyticsParameters& parameters);
    // Brings the back-end up (its directory exists and is writable); throws otherwise.
    virtual void Start();

    std::filesystem::path File() const { return _file.Path(); }

  private:
    JsonLinesFile _file;
};

}  // namespace services

#pragma once
// The crash reporter: log lines (breadcrumbs) and non-fatal exceptions, one JSON line each
// in crash/crash.jsonl of the data directory. Installed as the reporter of unhandled
// errors, it records every failed flow nobody awaited.

#include <exception>
#include <string>

#include "services/JsonLinesFile.h"

namespace services {

class CrashReporter {
  public:
    CrashReporter();
    virtual ~CrashReporter() = default;

    virtual void Log(const std::string& message);
    // Records a non-fatal exception with its type and text.
    virtual void RecordException(const std::string& type, const std::string& message);
    void RecordException(const std::exception& error);
    void RecordException(std::exception_ptr error);
    virtual void Start();

    std::filesystem::path File() const { return _file.Path(); }

    // Makes core::UnhandledErrors hand every unhandled error to the platform's crash
    // reporter (once the platform is up; before that the entry is dropped with the
    // "crashlytics is not initialized yet" message).
    static void InstallAsUnhandledErrorReporter();

  private:
    JsonLinesFile _file;
};

}  // namespace services

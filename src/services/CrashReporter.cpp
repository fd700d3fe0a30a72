/*
 * Turns log messages and exceptions into JSON objects with a fixed key order and appends each to
 * one file. The exception overloads all end in the virtual two-string RecordException, so
 * overriding that one is enough to receive them.
 */
#include "services/CrashReporter.h"

#include "core/Async.h"
#include "core/Log.h"
#include "framework/TypeName.h"
#include "services/AnalyticsPlatform.h"
#include "services/FirebaseCheckerScript.h"

namespace services {

CrashReporter::CrashReporter() : _file("crash/crash.jsonl") {}

void CrashReporter::Log(const std::string& message) {
    _file.Append(nlohmann::ordered_json{
        {"time", JsonLinesFile::Timestamp()}, {"kind", "log"}, {"message", message}});
}

void CrashReporter::RecordException(const std::string& type, const std::string& message) {
    _file.Append(nlohmann::ordered_json{{"time", JsonLinesFile::Timestamp()},
                                        {"kind", "non_fatal"},
                                        {"type", type},
                                        {"message", message}});
}

void CrashReporter::RecordException(const std::exception& error) {
    // typeid of a reference to a polymorphic class yields the dynamic type, so a
    // std::runtime_error is recorded under its own name and not as std::exception.
    RecordException(framework::FullTypeName(typeid(error)), error.what());
}

void CrashReporter::RecordException(std::exception_ptr error) {
    try {
        // An exception_ptr can be inspected only by rethrowing it, and rethrowing a null one is
        // undefined, hence the test.
        if (error)
            std::rethrow_exception(error);
        RecordException("none", "no error");
    } catch (const std::exception& e) {
        RecordException(e);
    } catch (...) {
        RecordException("unknown", core::DescribeException(error));
    }
}

void CrashReporter::Start() {
    _file.Prepare();
}

void CrashReporter::InstallAsUnhandledErrorReporter() {
    core::UnhandledErrors::SetReporter([](std::exception_ptr error) {
        if (!FirebaseCheckerScript::isInitialized.load()) {
            core::Log::Info("crashlytics is not initialized yet");
            return;
        }
        // Looked up for each error, so a reporter put in later by SetBackends is the one used.
        AnalyticsPlatform::Crash()->RecordException(error);
    });
}

}  // namespace services

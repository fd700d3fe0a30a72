/*
 * Gives flows a timed wait and a last stop for failures nobody awaits. Spawn watches a task and
 * passes its error to UnhandledErrors, which counts it, logs it and offers it to the installed
 * reporter.
 */
#include "core/Async.h"

#include <atomic>
#include <mutex>

#include "core/Log.h"

namespace core {
namespace {
// Guards g_reporter only; the count is atomic and needs no lock.
std::mutex g_reporterMutex;
UnhandledErrors::Reporter g_reporter;
std::atomic<int> g_reported{0};
}  // namespace

Task<void> Delay(int64_t ms) {
    TaskSource<void> source;
    // The lambda holds its own copy of the source, because the local one is gone when the timer
    // fires.
    Dispatcher::Instance().After(ms, [source] { source.SetResult(); });
    return source.GetTask();
}

void UnhandledErrors::SetReporter(Reporter reporter) {
    std::lock_guard lock(g_reporterMutex);
    g_reporter = std::move(reporter);
}

void UnhandledErrors::Report(std::exception_ptr error) {
    g_reported.fetch_add(1);
    Log::Error("unhandled error: " + DescribeException(error));
    // The reporter is copied under the lock and called outside it, so it may call SetReporter
    // without deadlocking.
    Reporter reporter;
    {
        std::lock_guard lock(g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter) {
        // A failing reporter is only logged. Passing its error back to Report could recurse
        // without end.
        try {
            reporter(error);
        } catch (...) {
            Log::Error("crash reporter failed: " + DescribeException(std::current_exception()));
        }
    }
}

int UnhandledErrors::ReportedCount() {
    return g_reported.load();
}

void Spawn(const Task<void>& task) {
    task.OnCompleted([task] {
        if (task.IsFailed())
            UnhandledErrors::Report(task.Error());
    });
}

std::string DescribeException(std::exception_ptr e) {
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!e)
        return "no error";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace core

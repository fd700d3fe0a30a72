#pragma once
// The awaitables of the core layer and Spawn, which starts a flow nobody awaits and
// reports its failure as an unhandled error.

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include "core/Dispatcher.h"
#include "core/Task.h"
#include "core/WorkerPool.h"

namespace core {

// A task that completes once the frame clock has advanced by at least ms (at the first
// drain of the dispatcher at or after that time). Main thread.
Task<void> Delay(int64_t ms);

// Runs fn on a worker of the pool; the task completes on the main thread with its result
// or its failure.
template <class F>
auto RunOnWorker(F fn) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    TaskSource<R> source;
    WorkerPool::Instance().Submit([source, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                Dispatcher::Instance().Post([source] { source.SetResult(); });
            } else {
                R result = fn();
                Dispatcher::Instance().Post(
                    [source, result = std::move(result)]() mutable { source.SetResult(result); });
            }
        } catch (...) {
            auto e = std::current_exception();
            Dispatcher::Instance().Post([source, e] { source.SetException(e); });
        }
    });
    return source.GetTask();
}

// Where unhandled errors go besides the log: the crash reporter installs itself here.
class UnhandledErrors {
  public:
    using Reporter = std::function<void(std::exception_ptr)>;
    static void SetReporter(Reporter reporter);
    // Logs "unhandled error: <what>" at error level and hands the error to the reporter.
    static void Report(std::exception_ptr error);
    static int ReportedCount();
};

// Starts watching a flow that nobody awaits: if it fails, the failure is reported as an
// unhandled error and the app keeps running.
void Spawn(const Task<void>& task);

template <class T>
void Spawn(const Task<T>& task) {
    task.OnCompleted([task] {
        if (task.IsFailed())
            UnhandledErrors::Report(task.Error());
    });
}

// Text of an exception for logs and messages.
std::string DescribeException(std::exception_ptr e);

}  // namespace core

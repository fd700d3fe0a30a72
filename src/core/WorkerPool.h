#pragma once
// A small pool of worker threads for decoding, HTTP and file I/O, and SerialQueue, a
// single worker that runs its jobs one at a time in order (one per MP3 writer).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

class WorkerPool {
  public:
    // The process-wide pool (created on first use; only Shutdown destroys it).
    static WorkerPool& Instance();
    // Finishes the jobs the process-wide pool has queued or running and joins its threads.
    // A process that ends normally (returning from main) calls it first: static
    // destructors must not run while a worker still uses what they destroy. Blocks; a later
    // Instance() makes a new pool.
    static void Shutdown();

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(std::function<void()> job);
    int ThreadCount() const { return static_cast<int>(_threads.size()); }

    // Blocks the caller until no job is queued or running, or until the timeout; false on
    // timeout. Tests use it so that one test's background work cannot run into the next.
    bool WaitIdle(std::chrono::milliseconds timeout);

  private:
    void Run();
    std::mutex _mutex;
    std::condition_variable _cv;
    std::condition_variable _idleCv;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    int _running = 0;
    bool _stopping = false;
};

class SerialQueue {
  public:
    SerialQueue();
    // Runs the jobs still queued, then joins the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void Submit(std::function<void()> job);
    // Blocks the caller until every job submitted so far has run. Not for the main thread
    // of the app; tests and shutdown use it.
    void WaitIdle();
    size_t Pending() const;

  private:
    void Run();
    mutable std::mutex _mutex;
    std::condition_variable _cv;
    std::condition_variable _idleCv;
    std::deque<std::function<void()>> _jobs;
    bool _busy = false;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace core

/*
 * Runs queued jobs on background threads, with several workers in WorkerPool and a single one in
 * SerialQueue. Submit pushes under the mutex and wakes a worker; Run takes the front job, calls it
 * with the lock released, then signals the condition WaitIdle sleeps on. A stopping worker leaves
 * only once the queue is empty, so destruction drains it before joining.
 */
#include "core/WorkerPool.h"

#include <algorithm>

namespace core {

namespace {

// Never destroyed by a static destructor: the pool goes only through Shutdown, at a
// point where no caller uses it any more.
std::mutex g_poolMutex;
WorkerPool* g_pool = nullptr;

}  // namespace

WorkerPool& WorkerPool::Instance() {
    std::lock_guard lock(g_poolMutex);
    if (!g_pool) {
        int n = static_cast<int>(std::thread::hardware_concurrency());
        // Leaves a core for the main thread, within bounds: 4 cores give 3 workers, 16 give 4, and
        // an unknown count, reported as 0, gives 2.
        g_pool = new WorkerPool(std::clamp(n - 1, 2, 4));
    }
    return *g_pool;
}

void WorkerPool::Shutdown() {
    WorkerPool* pool = nullptr;
    {
        std::lock_guard lock(g_poolMutex);
        // Detached under the lock but deleted outside it: joining while holding it would deadlock
        // with a job that calls Instance.
        std::swap(pool, g_pool);
    }
    delete pool;  // runs what is queued, then joins
}

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i)
        _threads.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _cv.notify_all();
    for (auto& t : _threads)
        t.join();
}

void WorkerPool::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _cv.notify_one();
}

bool WorkerPool::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _idleCv.wait_for(lock, timeout, [this] { return _jobs.empty() && _running == 0; });
}

void WorkerPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _cv.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
            // Counted in the same locked step that takes the job, so WaitIdle cannot see an empty
            // queue and miss the job in hand.
            ++_running;
        }
        job();
        // The job's captures go before it counts as done: a waiter may rely on them being
        // released.
        job = nullptr;
        {
            std::lock_guard lock(_mutex);
            --_running;
        }
        _idleCv.notify_all();
    }
}

// The thread starts during construction, so _thread must stay the last member declared: the mutex,
// queue and flags have to exist before Run uses them.
SerialQueue::SerialQueue() : _thread([this] { Run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _cv.notify_all();
    _thread.join();
}

void SerialQueue::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _cv.notify_one();
}

void SerialQueue::WaitIdle() {
    std::unique_lock lock(_mutex);
    _idleCv.wait(lock, [this] { return _jobs.empty() && !_busy; });
}

size_t SerialQueue::Pending() const {
    std::lock_guard lock(_mutex);
    // The running job has already left the deque, so it is added here.
    return _jobs.size() + (_busy ? 1 : 0);
}

void SerialQueue::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _cv.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                _idleCv.notify_all();
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
            _busy = true;
        }
        job();
        {
            std::lock_guard lock(_mutex);
            _busy = false;
        }
        _idleCv.notify_all();
    }
}

}  // namespace core

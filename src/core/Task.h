#pragma once
// Task<T>: an asynchronous flow on C++20 coroutines. A task starts eagerly and runs
// synchronously to its first suspension, every continuation runs on the main thread,
// a failure travels to whoever awaits it, and a finished task can be awaited (or asked
// for its result) any number of times. TaskSource<T> completes a task from code that is
// not a coroutine (timers, workers, platform callbacks posted to the main thread).
//
// With g++ 12, never write a lambda inside a co_await expression: the compiler destroys
// its captures twice. Name the task first (`auto t = RunOnWorker([..] {..}); co_await t;`);
// scripts/check-coawait (a core test) enforces it.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

template <class T>
class Task;

namespace detail {

struct Unit {};

template <class T>
struct TaskState {
    using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> continuations;

    void Complete() {
        done = true;
        // Continuations may add more continuations to other tasks, never to this one
        // (it is done), so a plain swap is enough.
        auto list = std::move(continuations);
        continuations.clear();
        for (auto& c : list)
            c();
    }
};

template <class T>
struct PromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            auto s = h.promise().state;
            h.destroy();
            s->Complete();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

}  // namespace detail

template <class T = void>
class Task {
  public:
    using State = detail::TaskState<T>;

    struct promise_type : detail::PromiseBase<T> {
        Task get_return_object() { return Task(this->state); }
        template <class U>
        void return_value(U&& v) {
            this->state->value.emplace(std::forward<U>(v));
        }
    };

    Task() = default;
    explicit Task(std::shared_ptr<State> s) : _state(std::move(s)) {}

    bool IsValid() const { return _state != nullptr; }
    bool IsDone() const { return _state && _state->done; }
    bool IsFailed() const { return IsDone() && _state->error != nullptr; }
    bool IsSucceeded() const { return IsDone() && _state->error == nullptr; }
    std::exception_ptr Error() const { return _state ? _state->error : nullptr; }

    // The result of a finished task; rethrows its failure. Throws if not finished.
    const T& Result() const {
        if (!IsDone())
            throw std::logic_error("task is not finished");
        if (_state->error)
            std::rethrow_exception(_state->error);
        return *_state->value;
    }

    // Runs fn on the main thread once the task is finished (at once if it already is).
    void OnCompleted(std::function<void()> fn) const {
        if (!_state)
            return;
        if (_state->done)
            fn();
        else
            _state->continuations.push_back(std::move(fn));
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> s;
            bool await_ready() const noexcept { return s->done; }
            void await_suspend(std::coroutine_handle<> h) const {
                s->continuations.push_back([h] { h.resume(); });
            }
            T await_resume() const {
                if (s->error)
                    std::rethrow_exception(s->error);
                return *s->value;
            }
        };
        return Awaiter{_state};
    }

  private:
    std::shared_ptr<State> _state;
};

template <>
class Task<void> {
  public:
    using State = detail::TaskState<void>;

    struct promise_type : detail::PromiseBase<void> {
        Task get_return_object() { return Task(this->state); }
        void return_void() { this->state->value.emplace(); }
    };

    Task() = default;
    explicit Task(std::shared_ptr<State> s) : _state(std::move(s)) {}

    bool IsValid() const { return _state != nullptr; }
    bool IsDone() const { return _state && _state->done; }
    bool IsFailed() const { return IsDone() && _state->error != nullptr; }
    bool IsSucceeded() const { return IsDone() && _state->error == nullptr; }
    std::exception_ptr Error() const { return _state ? _state->error : nullptr; }

    // Rethrows the failure of a finished task. Throws if not finished.
    void Result() const {
        if (!IsDone())
            throw std::logic_error("task is not finished");
        if (_state->error)
            std::rethrow_exception(_state->error);
    }

    void OnCompleted(std::function<void()> fn) const {
        if (!_state)
            return;
        if (_state->done)
            fn();
        else
            _state->continuations.push_back(std::move(fn));
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> s;
            bool await_ready() const noexcept { return s->done; }
            void await_suspend(std::coroutine_handle<> h) const {
                s->continuations.push_back([h] { h.resume(); });
            }
            void await_resume() const {
                if (s->error)
                    std::rethrow_exception(s->error);
            }
        };
        return Awaiter{_state};
    }

    // A task that has already finished successfully.
    static Task Completed() {
        auto s = std::make_shared<State>();
        s->value.emplace();
        s->done = true;
        return Task(s);
    }

  private:
    std::shared_ptr<State> _state;
};

// Completes a task from outside a coroutine. Main thread only; code on other threads
// posts to the dispatcher first. Completing twice is ignored.
template <class T = void>
class TaskSource {
  public:
    using State = detail::TaskState<T>;

    TaskSource() : _state(std::make_shared<State>()) {}

    Task<T> GetTask() const { return Task<T>(_state); }
    bool IsDone() const { return _state->done; }

    template <class U = T>
    requires(!std::is_void_v<U>) void SetResult(U value) const {
        if (_state->done)
            return;
        _state->value.emplace(std::move(value));
        _state->Complete();
    }

    template <class U = T>
    requires std::is_void_v<U>
    void SetResult() const {
        if (_state->done)
            return;
        _state->value.emplace();
        _state->Complete();
    }

    void SetException(std::exception_ptr e) const {
        if (_state->done)
            return;
        _state->error = std::move(e);
        _state->Complete();
    }

  private:
    std::shared_ptr<State> _state;
};

template <class T>
Task<T> FromResult(T value) {
    TaskSource<T> s;
    s.SetResult(std::move(value));
    return s.GetTask();
}

template <class T = void, class E>
Task<T> FromException(E error) {
    TaskSource<T> s;
    s.SetException(std::make_exception_ptr(std::move(error)));
    return s.GetTask();
}

}  // namespace core

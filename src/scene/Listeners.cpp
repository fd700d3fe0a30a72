/*
 * Keeps authored entries and code callbacks in two lists and runs the authored ones first.
 * Callbacks are stored under tokens from a rising counter, since std::function objects cannot be
 * compared with each other. Invoke works on copies and catches exceptions entry by entry.
 */
#include "scene/Listeners.h"

#include <exception>

#include "core/Async.h"
#include "scene/Component.h"

namespace scene {

Listeners::Token Listeners::Add(Callback callback) {
    const Token t = _next++;
    _callbacks.emplace_back(t, std::move(callback));
    return t;
}

void Listeners::Remove(Token token) {
    std::erase_if(_callbacks, [token](const auto& e) { return e.first == token; });
}

void Listeners::AddAuthored(Authored entry) {
    _authored.push_back(std::move(entry));
}

void Listeners::Clear() {
    _authored.clear();
    _callbacks.clear();
}

void Listeners::Invoke(const nlohmann::json& args) const {
    // Copies: a listener may change this list (or destroy its owner) while it runs.
    const auto authored = _authored;
    const auto callbacks = _callbacks;
    for (const auto& entry : authored) {
        // Resolved just before the call, so a target destroyed by an earlier listener of this same
        // run is skipped too.
        Component* target = entry.target.Get();
        if (!target || !entry.invoke)
            continue;
        try {
            entry.invoke(*target, entry.args ? *entry.args : args);
        } catch (...) {
            core::UnhandledErrors::Report(std::current_exception());
        }
    }
    for (const auto& [token, fn] : callbacks) {
        try {
            fn(args);
        } catch (...) {
            core::UnhandledErrors::Report(std::current_exception());
        }
    }
}

}  // namespace scene

#pragma once
// Listeners: a list of calls a component makes when something happens (a button's
// onClick, a slider's onValueChanged). Authored entries come from scene files
// ({"target", "component", "method", "args"}); code adds callbacks with Add.
//
// Invoke(args) calls every entry in order: an authored entry with its own "args" gets
// those, one without gets the invocation's args (e.g. the slider's new value); code
// callbacks get the invocation's args. An entry whose target has been destroyed is
// skipped. A listener that throws is reported through core::UnhandledErrors and the
// others still run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/Ref.h"

namespace scene {

class Component;

class Listeners {
  public:
    using Callback = std::function<void(const nlohmann::json& args)>;
    using Invoker = std::function<void(Component& target, const nlohmann::json& args)>;
    using Token = uint64_t;

    struct Authored {
        std::string targetPath;
        std::string componentType;
        std::string method;
        std::optional<nlohmann::json> args;  // the entry's own arguments, if authored
        Ref<Component> target;
        Invoker invoke;
    };

    Token Add(Callback callback);
    void Remove(Token token);
    void AddAuthored(Authored entry);
    // Removes every entry, authored and code.
    void Clear();
    // Removes the authored entries only (a file's list replaces the previous one).
    void ClearAuthored() { _authored.clear(); }

    void Invoke(const nlohmann::json& args = nlohmann::json::array()) const;
    // Convenience for one argument.
    template <class V>
    void Invoke1(const V& value) const {
        // Nothing to build for an empty list: controls updated every frame stay
        // allocation-free.
        if (Empty())
            return;
        Invoke(nlohmann::json::array({value}));
    }

    const std::vector<Authored>& AuthoredEntries() const { return _authored; }
    size_t Count() const { return _authored.size() + _callbacks.size(); }
    bool Empty() const { return Count() == 0; }

  private:
    std::vector<Authored> _authored;
    std::vector<std::pair<Token, Callback>> _callbacks;
    Token _next = 1;
};

}  // namespace scene

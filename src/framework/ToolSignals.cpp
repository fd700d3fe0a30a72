#include "framework/ToolSignals.h"

#include <algorithm>

#include "core/Log.h"

namespace framework {

void ToolSignals::Add(IRecieve* recieve, std::type_index type) {
    if (!recieve) {
        core::Log::Error("ToolSignals.Add: no receiver for " + ShortTypeName(type));
        return;
    }
    _signals[KeyOf(type)].push_back(recieve);
}

void ToolSignals::Remove(IRecieve* recieve, std::type_index type) {
    auto it = _signals.find(KeyOf(type));
    if (it == _signals.end())
        return;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), recieve);
    if (pos == list.end())
        return;
    if (_dispatchDepth > 0) {
        // A dispatch may be walking this list by index: blank the entry instead.
        *pos = nullptr;
        _hasBlanks = true;
    } else {
        list.erase(pos);
    }
}

void ToolSignals::Add(IRecieve* obj) {
    if (!obj) {
        core::Log::Error("ToolSignals.Add: no receiver");
        return;
    }
    for (const std::type_index& type : obj->ReceivedSignalTypes())
        Add(obj, type);
}

void ToolSignals::Remove(IRecieve* obj) {
    if (!obj)
        return;
    for (const std::type_index& type : obj->ReceivedSignalTypes())
        Remove(obj, type);
}

void ToolSignals::Dispose() {
    if (_dispatchDepth > 0) {
        // Keep the lists alive for the dispatches walking them, but let none of their
        // receivers be called any more.
        for (auto& [key, list] : _signals)
            std::fill(list.begin(), list.end(), nullptr);
        // A swap keeps every list where it is.
        _disposed.push_back(std::make_unique<Map>());
        _disposed.back()->swap(_signals);
    }
    _signals.clear();
}

void ToolSignals::EndOfDispatch() noexcept {
    _disposed.clear();
    if (!_hasBlanks)
        return;
    _hasBlanks = false;
    for (auto& [key, list] : _signals)
        std::erase(list, nullptr);
}

}  // namespace framework

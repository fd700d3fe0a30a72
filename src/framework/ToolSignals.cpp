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
    if (pos != list.end())
        list.erase(pos);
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
    _signals.clear();
}

}  // namespace framework

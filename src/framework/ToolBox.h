#pragma once
// The process-wide service locator: at most one shared object per exact type, plus the
// one signal bus (Signals()). Both exist without any ToolBox object. ToolBox is also a
// scene component whose first object survives scene changes; the registries do not depend
// on it. Main thread only.

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "core/Log.h"
#include "framework/MonoSingleton.h"
#include "framework/ToolSignals.h"
#include "framework/TypeName.h"

namespace framework {

class ToolBox : public MonoSingleton<ToolBox> {
  public:
    static ToolSignals& Signals();

    // Stores the object under its exact run-time type (not under T), replacing an earlier
    // entry of that type. The locator keeps the object alive until it is replaced. With
    // no object, an error is logged and nothing is stored.
    template <class T>
    static void Add(std::shared_ptr<T> instance) {
        if (!instance) {
            core::Log::Error("ToolBox.Add: no instance of " + ShortTypeName<T>() + " to add");
            return;
        }
        std::type_index type = typeid(*instance);
        // The entry points at the most derived object, so a Get of that exact type can
        // cast straight back to it.
        std::shared_ptr<void> entry(instance, MostDerived(instance.get()));
        Box()[type] = std::move(entry);
    }

    // The entry of exactly type T, or null (logging "ToolBox : not found <T>").
    template <class T>
    static std::shared_ptr<T> Get() {
        auto it = Box().find(std::type_index(typeid(T)));
        if (it == Box().end()) {
            core::Log::Info("ToolBox : not found " + ShortTypeName<T>());
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second);
    }

    static bool Contains(std::type_index key);

    // Tests: forgets every entry, every signal receiver and the component instance. The
    // test binaries' per-test reset runs it before every test.
    static void ResetForTests();

  protected:
    void Awake() override { Initialize(); }

  private:
    using Entries = std::unordered_map<std::type_index, std::shared_ptr<void>>;
    static Entries& Box();

    template <class T>
    static void* MostDerived(T* p) {
        if constexpr (std::is_polymorphic_v<T>)
            return const_cast<void*>(dynamic_cast<const volatile void*>(p));
        else
            return const_cast<void*>(static_cast<const volatile void*>(p));
    }
};

}  // namespace framework

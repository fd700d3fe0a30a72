/*
 * Holds the entry map and the signal bus as heap objects built on first use and never deleted, so
 * they remain usable while other statics are destroyed at exit.
 */
#include "framework/ToolBox.h"

#include "core/TestResets.h"

namespace framework {
namespace {

void RegisterTestReset() {
    // Both registries call this when built; the static lets only the first call add the reset.
    static bool registered = [] {
        core::TestResets::Add([] { ToolBox::ResetForTests(); });
        return true;
    }();
    (void)registered;
}

}  // namespace

ToolSignals& ToolBox::Signals() {
    static ToolSignals* signals = [] {
        RegisterTestReset();
        return new ToolSignals();
    }();
    return *signals;
}

ToolBox::Entries& ToolBox::Box() {
    static Entries* box = [] {
        RegisterTestReset();
        return new Entries();
    }();
    return *box;
}

void ToolBox::ResetForTests() {
    // Moved out first: an entry's destructor may look the locator up.
    Entries old;
    old.swap(Box());
    old.clear();
    Signals().Dispose();
    MonoSingleton<ToolBox>::ResetForTests();
}

bool ToolBox::Contains(std::type_index key) {
    return Box().count(key) > 0;
}

}  // namespace framework

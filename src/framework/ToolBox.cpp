#include "framework/ToolBox.h"

namespace framework {

ToolSignals& ToolBox::Signals() {
    static ToolSignals* signals = new ToolSignals();
    return *signals;
}

ToolBox::Entries& ToolBox::Box() {
    static Entries* box = new Entries();
    return *box;
}

bool ToolBox::Contains(std::type_index key) {
    return Box().count(key) > 0;
}

}  // namespace framework

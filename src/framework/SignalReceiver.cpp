/*
 * Keeps the bus's raw receiver pointers in step with activation, adding on enable and removing on
 * disable.
 */
#include "framework/SignalReceiver.h"

#include "framework/ToolBox.h"

namespace framework {

void SignalReceiver::OnDisable() {
    ToolBox::Signals().Remove(static_cast<IRecieve*>(this));
}

void SignalReceiver::OnEnable() {
    ToolBox::Signals().Add(static_cast<IRecieve*>(this));
}

}  // namespace framework

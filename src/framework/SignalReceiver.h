#pragma once
// SignalReceiver: base of scene components that receive signals while they are active. A
// subclass also derives from Receives<Signal...>; activation registers it on
// ToolBox::Signals() under each declared signal type, deactivation removes it. A subclass
// that overrides OnEnable/OnDisable must call these.

#include "framework/IRecieve.h"
#include "scene/Component.h"

namespace framework {

class SignalReceiver : public scene::Component, public virtual IRecieve {
  protected:
    void OnDisable() override;
    void OnEnable() override;
};

}  // namespace framework

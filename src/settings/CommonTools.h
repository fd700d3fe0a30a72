#pragma once
// Builds the Intent that carries a chosen preset to the next scene and registers it in
// the ToolBox, replacing the one registered before.

#include <string>

#include "settings/PresetMeta.h"

namespace settings {

class CommonTools {
  public:
    static void SetIntent(PresetMetaPtr meta);
    // The first preset of GlobalSettings' list whose Label is exactly `label`; with none,
    // the registered Intent stays as it was.
    static void SetIntent(const std::string& label);
};

}  // namespace settings

#pragma once
// The app's identity: its version (the build's project version) and its package
// identifier (a setting, "app.loopgrid" unless the app sets another).

#include <string>

namespace os {

class AppInfo {
  public:
    static std::string Version();
    static std::string PackageId();
    static void SetPackageId(const std::string& id);
};

}  // namespace os

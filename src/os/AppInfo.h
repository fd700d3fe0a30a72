#pragma once
// The app's identity: its version (the build's project version) and its package
// identifier (a setting, "app.loopgrid" unless the app sets another), and whether it runs
// in the development environment (--dev) rather than as the shipped app.

#include <string>

namespace os {

class AppInfo {
  public:
    static std::string Version();
    static std::string PackageId();
    static void SetPackageId(const std::string& id);
    // Set by --dev: services that would wait for platform back-ends (the ad network's
    // initialisation) give up at once, as they do in an editor.
    static bool IsDevelopmentEnvironment();
    static void SetDevelopmentEnvironment(bool on);
};

}  // namespace os

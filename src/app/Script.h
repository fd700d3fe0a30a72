#pragma once
// An input script: a JSON array of steps (docs/scripting.md), checked completely when
// loaded so that a typo fails before the app starts.

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ScriptStep.h"

namespace app {

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Script {
  public:
    // Throws ScriptError "<file>: ..." for an unreadable file, broken JSON or a bad step
    // ("<file>: step 3 {...}: <what is wrong>").
    static Script Load(const std::string& file);
    static Script Parse(const std::string& json, const std::string& fileName);

    const std::string& FileName() const { return _file; }
    const std::vector<ScriptStep>& Steps() const { return _steps; }
    bool HasSnapshots() const;

  private:
    std::string _file;
    std::vector<ScriptStep> _steps;
};

}  // namespace app

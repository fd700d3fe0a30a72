#pragma once
// Subcommands of the loopgrid executable. Each lives in its own source file and registers
// itself at static-initialisation time:
//
//   static app::CommandRegistration reg{"render", [](CLI::App& sub) {
//       auto opts = std::make_shared<Options>();
//       sub.add_option(...);
//       return [opts]() -> int { ...; return 0; };
//   }};
//
// The setup function adds the subcommand's options to `sub` and returns what runs when
// the subcommand is chosen (its return value is the exit code).

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace app {

using CommandRun = std::function<int()>;
using CommandSetup = std::function<CommandRun(CLI::App& sub)>;

struct CommandInfo {
    std::string name;
    std::string description;
    CommandSetup setup;
};

// Every registered subcommand (in registration order).
std::vector<CommandInfo>& RegisteredCommands();

struct CommandRegistration {
    CommandRegistration(std::string name, std::string description, CommandSetup setup) {
        RegisteredCommands().push_back({std::move(name), std::move(description), std::move(setup)});
    }
};

}  // namespace app

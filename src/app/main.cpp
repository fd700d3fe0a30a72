// loopgrid: the app's entry point. Parses the command line and either runs a registered
// subcommand or starts the app.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "app/Commands.h"

int main(int argc, char** argv) {
    CLI::App cli{"LoopGrid: a grid of loop and one-shot pads locked to one beat clock", "loopgrid"};
    cli.set_version_flag("--version", std::string("loopgrid ") + LOOPGRID_VERSION);
    std::vector<std::pair<CLI::App*, app::CommandRun>> commands;
    for (auto& info : app::RegisteredCommands()) {
        CLI::App* sub = cli.add_subcommand(info.name, info.description);
        commands.emplace_back(sub, info.setup(*sub));
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    for (auto& [sub, run] : commands)
        if (sub->parsed())
            return run();
    return 0;
}

/*
 * Holds the command list in a function-local static, so it exists before the first registration,
 * whichever source file initialises first.
 */
#include "app/Commands.h"

namespace app {

std::vector<CommandInfo>& RegisteredCommands() {
    static std::vector<CommandInfo> commands;
    return commands;
}

}  // namespace app

#pragma once
// Starts desktop helper programs (the browser launcher, the share tool) without a shell:
// posix_spawnp with an argument vector, so no argument is ever parsed as shell syntax.
// The children are reaped as later launches happen, and all at once by WaitForAll. Any
// thread; internal to os.

#include <string>
#include <vector>

namespace os {

class Launcher {
  public:
    // argv[0] is the program (looked up on PATH when it has no slash). Returns 0 once the
    // program runs, else the errno of the failed start (ENOENT: no such program).
    static int Start(const std::vector<std::string>& argv);
    // Blocks until every program started so far has exited (tests, shutdown).
    static void WaitForAll();
};

}  // namespace os

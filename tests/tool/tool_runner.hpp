// Running the vornask program from a test: exit status, standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/files.hpp"

namespace vk_test {

struct ToolRun {
  int status;
  std::string out, err;
};

// Runs `command` through the shell with its output captured in scratch files.
inline ToolRun runShell(const std::string& command) {
  const std::string out = scratchPath("run_out.txt"), err = scratchPath("run_err.txt");
  const int rc = std::system((command + " >" + out + " 2>" + err).c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readText(out), readText(err)};
}

// Runs the vornask program with `args` (shell words).
inline ToolRun runVornask(const std::string& args) { return runShell(std::string(VORNASK_TOOL_PATH) + " " + args); }

}  // namespace vk_test

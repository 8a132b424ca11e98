#pragma once
#include <functional>
#include <string>

namespace velmoran {

namespace bridge {
class CommandRegistry;
}

// How the shell is run. The shipped executable uses the defaults; only the test
// executable allows automation (a WebDriver session is a door into the program).
struct ShellOptions {
  bool allow_automation = false;
  const char* automation_name = "velmoran";
  // A script run at document start in the page's own world. Only the benchmark
  // executable sets one (to time the page's first animation frame).
  std::string document_start_script;
  // The test executable's own bridge commands and inspection hooks; never set in
  // the shipped program.
  std::function<void(bridge::CommandRegistry&)> extra_commands;
  bool bridge_test_hooks = false;
  bool bridge_bare_echo = false;  // the bridge round-trip benchmark's peer
};

}  // namespace velmoran

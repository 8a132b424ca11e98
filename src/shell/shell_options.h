#pragma once

namespace velmoran {

// How the shell is run. The shipped executable uses the defaults; only the test
// executable allows automation (a WebDriver session is a door into the program).
struct ShellOptions {
  bool allow_automation = false;
  const char* automation_name = "velmoran";
};

}  // namespace velmoran

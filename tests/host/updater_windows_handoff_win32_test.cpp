// The Windows hand-off with the system's own shell: a start that fails reports
// the shell's error as its text, after the clean-up, and the process goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixtures/updater/offers.h"
#include "../fixtures/updater/test_files.h"
#include "platform/shell_open.h"
#include "updater/handoff/installer_handoff.h"

namespace velmoran::updater {
namespace {

TEST(WindowsHandoffWithTheShell, AnInstallerThatCannotStartIsReportedWithTheShellsText) {
  fixtures::ScopedTmpdir tmp;
  std::vector<std::string> steps;
  ProcessExit exit;
  exit.pre_exit_cleanup = [&] { steps.push_back("cleanup"); };
  exit.end_process = [&](int code) { steps.push_back("exit " + std::to_string(code)); };
  const ShellStart shell = [](const InstallerLaunch& launch, const platform::HeldFile& installer) {
    return platform::open_with_shell(launch.program, launch.parameters(), &installer);
  };
  // A system folder without msiexec in it.
  auto result = hand_off_windows(fixtures::offer(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package",
                                 (tmp.path() / "no-windows").string(), exit, shell, windows_error_message);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(steps, std::vector<std::string>{"cleanup"});
}

}  // namespace
}  // namespace velmoran::updater

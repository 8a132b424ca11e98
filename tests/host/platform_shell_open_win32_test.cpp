// The Windows shell's "open" action, as the installer hand-off uses it: a program
// started with its command line, or the shell's error code.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../fixtures/updater/test_files.h"
#include "platform/shell_open.h"
#include "platform/windows_command_line.h"

namespace velmoran::platform {
namespace {

TEST(ShellOpen, StartsTheProgramWithItsParametersWithoutWaiting) {
  fixtures::TempDir dir("velmoran-shell-open-");
  const auto mark = dir / "opened mark";
  const std::string parameters = "--touch " + quote_windows_argument(mark.string());
  ASSERT_EQ(open_with_shell(std::filesystem::path(VELMORAN_PROCESS_PROBE).string(), parameters), std::nullopt);
  // Waits for the program's own sign of life; the limit only ends a broken run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fixtures::read_file(mark) != "started" && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(fixtures::read_file(mark), "started");
}

TEST(ShellOpen, AProgramThatIsNotThereGivesTheShellsCode) {
  fixtures::TempDir dir("velmoran-shell-missing-");
  EXPECT_EQ(open_with_shell((dir / "Velmoran-0.2.0-installer.exe").string(), "/P /UPDATE"), 2);
}

}  // namespace
}  // namespace velmoran::platform

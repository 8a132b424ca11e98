// What makes the window feel like an application rather than a browser: the
// launch token a later launch hands on, and the profile's lock that keeps a
// second process off it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/private_files.h"
#include "shell/launch_token.h"

using namespace velmoran;
using namespace velmoran::shell;

TEST(LaunchToken, TakesTheActivationTokenThenTheStartupId) {
  struct Case {
    std::optional<std::string_view> activation;
    std::optional<std::string_view> startup;
    std::string token;
  };
  const std::string long_token(1025, 'a');
  const Case cases[] = {
      {"wl-token-1", "x11_TIME42", "wl-token-1"},
      {std::nullopt, "x11_TIME42", "x11_TIME42"},
      {"", "x11_TIME42", "x11_TIME42"},
      {std::nullopt, std::nullopt, ""},
      {"bad\ntoken", std::nullopt, ""},
      {"\xff\xfe", "x11_TIME42", "x11_TIME42"},
      {long_token, std::nullopt, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(launch_token(c.activation, c.startup), c.token)
        << (c.activation ? *c.activation : "unset") << " / " << (c.startup ? *c.startup : "unset");
}

namespace {

// Another process that takes the lock and holds it until it is ended; its pid
// once it holds it.
pid_t hold_in_child(const std::filesystem::path& file) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    auto lock = platform::InstanceLock::try_take(file);
    const char taken = lock && *lock ? 'y' : 'n';
    (void)!write(ready[1], &taken, 1);
    pause();
    _exit(0);
  }
  char taken = 'n';
  (void)!read(ready[0], &taken, 1);
  close(ready[0]);
  close(ready[1]);
  return taken == 'y' ? child : -1;
}

}  // namespace

TEST(InstanceLock, HeldByOneProcessAtATimeAndFreedWhenItDiesOrLetsGo) {
  auto dir = platform::make_private_temp_dir("velmoran-lock-test-");
  ASSERT_TRUE(dir) << dir.error();
  const std::filesystem::path file = *dir / "instance.lock";

  const pid_t holder = hold_in_child(file);
  ASSERT_GT(holder, 0);
  auto refused = platform::InstanceLock::try_take(file);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_FALSE(refused->has_value()) << "taken while another process holds it";

  // A holder that is killed (a crash) leaves no stale lock.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  auto taken = platform::InstanceLock::try_take(file);
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_TRUE(taken->has_value());
  EXPECT_FALSE(platform::InstanceLock::try_take(file)->has_value()) << "taken twice within one process";

  // Let go of, it can be taken at once, as a successor does.
  (*taken)->release();
  auto again = platform::InstanceLock::try_take(file);
  ASSERT_TRUE(again && again->has_value());
  again->reset();

  // Not through a symbolic link, and not a folder.
  std::filesystem::create_symlink(*dir / "elsewhere", *dir / "link.lock");
  EXPECT_FALSE(platform::InstanceLock::try_take(*dir / "link.lock"));
  EXPECT_FALSE(std::filesystem::exists(*dir / "elsewhere"));
  EXPECT_FALSE(platform::InstanceLock::try_take(*dir));
  std::filesystem::remove_all(*dir);
}

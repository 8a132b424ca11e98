// What makes the window feel like an application rather than a browser: which of
// the web view's menu items stay for which target, the launch token a later
// launch hands on, and the profile's lock that keeps a second process off it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/private_files.h"
#include "shell/launch_token.h"
#include "shell/menu_choice.h"

using namespace velmoran;
using namespace velmoran::shell;

TEST(MenuChoice, KeepsOnlyTheEditItemsThatActOnTheTarget) {
  using A = MenuAction;
  // What the web view offers in a text field, in its order: edit items, a
  // separator, its input method and emoji items.
  const std::vector<OfferedItem> field = {{A::cut}, {A::copy}, {A::paste}, {A::other}, {A::other},
                                          {A::select_all}, {A::other}, {A::other}};
  const std::vector<OfferedItem> field_nothing_selected = {{A::cut, false}, {A::copy, false}, {A::paste},
                                                           {A::other}, {A::select_all}};
  // On selected page text: Copy, its link-with-highlight and search items.
  const std::vector<OfferedItem> selected = {{A::copy}, {A::other}, {A::other}};
  // On the page itself, a link or a picture: navigation and link or picture items only.
  const std::vector<OfferedItem> page = {{A::other}, {A::other}, {A::other}, {A::other}};
  const std::vector<OfferedItem> twice = {{A::copy}, {A::copy}, {A::select_all}, {A::select_all}};
  struct Case {
    const char* what;
    MenuTarget target;
    const std::vector<OfferedItem>* offered;
    std::vector<std::size_t> kept;
  };
  const Case cases[] = {
      {"the message box, text selected", {.editable = true, .selection = true}, &field, {0, 1, 2, 5}},
      {"the message box, nothing selected", {.editable = true}, &field_nothing_selected, {2, 4}},
      {"selected text", {.selection = true}, &selected, {0}},
      {"the panel, the emblem, a link, a picture", {}, &page, {}},
      {"edit items offered where nothing takes text", {}, &field, {}},
      {"selected text offered the field's items", {.selection = true}, &field, {1}},
      {"an item offered twice shows once", {.editable = true}, &twice, {0, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(kept_menu_items(c.target, *c.offered), c.kept) << c.what;
}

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

#pragma once
// One running instance per user. The first process takes the program's name on
// the session bus and the lock of the profile folder; a later launch hands its
// arguments and its launch token to that process, which brings its window to
// the front, and ends with status 0. Without a session bus the profile's lock
// alone decides: a launch that finds it held ends with 0 without touching the
// profile.
#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmoran::shell {

// A later launch reached the running instance: its token (see launch_token.h)
// and its arguments.
struct Launch {
  std::string token;
  std::vector<std::string> arguments;
};

class SingleInstance {
 public:
  // Claims the one instance for `identifier`, guarding `profile_folder`. The
  // exit status this process ends with when another instance runs; nullopt when
  // this one is the instance, and later launches then reach `on_launch` from the
  // event loop.
  static std::optional<int> claim(const std::string& identifier, const std::filesystem::path& profile_folder,
                                  std::function<void(const Launch&)> on_launch);
};

}  // namespace velmoran::shell

#pragma once
// The watcher of a new version's first start. The old program, having put the new
// version in place, starts its own executable (the previous version, whatever now
// carries its name) in this mode instead of the new version; the watcher starts
// the new version, waits for its health report, and on failure stops it, puts the
// kept previous executable back and starts that with the same arguments, leaving
// a note for it in the profile folder. Then the watcher ends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmoran::updater {

// The watcher's own first argument.
inline constexpr const char* kStartWatchFlag = "--velmoran-watch-start";

struct StartWatchRequest {
  std::filesystem::path executable;           // the new version, where the program lives
  std::optional<std::filesystem::path> kept;  // the previous version beside it, when one was kept
  std::filesystem::path profile;              // the per-user folder the notes go to
  std::string product;
  std::string new_version;
  std::string previous_version;
  std::vector<std::string> program_args;
};

// Where the previous executable is kept: beside it (the same file system, so one
// rename puts it back), hidden, with its permissions.
std::filesystem::path kept_copy_path(const std::filesystem::path& executable);

// The watcher's command line (without the program) and back; nullopt for any
// other command line.
std::vector<std::string> watch_arguments(const StartWatchRequest& request);
std::optional<StartWatchRequest> parse_watch_arguments(const std::vector<std::string>& args);

// Starts and watches the new version, and does what its outcome asks. Returns the
// watcher's exit status.
int run_start_watch(const StartWatchRequest& request, unsigned deadline_ms);

// For a program's start: when its command line asks for the watch, runs it (with
// the real deadline) and returns the exit status; otherwise nothing.
std::optional<int> start_watch_from_command_line(const std::vector<std::string>& args);

}  // namespace velmoran::updater

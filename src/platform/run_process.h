#pragma once
// Running another program to its end and reading what it printed: the system's
// package tool, which installs an update and says why it could not.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace velmoran::platform {

// How a finished program ended, and the end of what it wrote.
struct ProcessOutcome {
  std::optional<int> exit_code;  // when it exited
  std::optional<int> signal;     // when a signal ended it
  std::string output;            // its standard output and error, interleaved: the last kOutputTailBytes
};

// Only the end of a program's output is kept, so a chatty (or hostile) tool cannot
// fill memory.
inline constexpr std::size_t kOutputTailBytes = 64 * 1024;

// What a program is started with besides its arguments.
struct RunOptions {
  // Fed to its standard input, which then ends; without it, /dev/null.
  std::optional<std::string_view> input;
  // Its whole environment ("NAME=value"); without it, this process's own.
  std::optional<std::vector<std::string>> environment;
  // In a session of its own: out of reach of this process's terminal and of any
  // signal sent to its process group.
  bool new_session = false;
};

// Runs `program` (an absolute path) with `args` (without argv[0]) and waits for it
// to end. Its standard output and error go into one pipe that is read as it runs
// (while its input is written); it inherits no other open file. Fails only when the
// program cannot be started.
Result<ProcessOutcome> run_to_completion(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const RunOptions& options = {});

// The short name of a signal that ended a program ("SIGKILL"); nullopt for one
// the system does not name. Windows ends programs without signals.
std::optional<std::string> signal_name(int signal);

// Whether this process runs with the administrator's rights (effective user 0).
bool running_as_root();

// Whether an executable regular file is at `path`.
bool is_executable_file(const std::filesystem::path& path);

// Whether this user may create and rename files in `folder`.
bool folder_is_writable(const std::filesystem::path& folder);

}  // namespace velmoran::platform

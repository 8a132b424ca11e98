#include "platform/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <csignal>

#include "platform/argument_vector.posix.h"
#include "platform/private_files.h"
#include "platform/spawn_attributes.posix.h"

extern char** environ;

namespace velmoran::platform {
namespace {

// Appends `chunk` and keeps only the last kOutputTailBytes; trims in large steps so
// the whole run stays linear in the output's size.
void keep_tail(std::string& tail, const char* chunk, std::size_t size) {
  tail.append(chunk, size);
  if (tail.size() > 2 * kOutputTailBytes) tail.erase(0, tail.size() - kOutputTailBytes);
}

// The "NAME=value" pointers of an environment, null-terminated.
std::vector<char*> environment_pointers(std::vector<std::string>& entries) {
  std::vector<char*> pointers;
  for (auto& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Feeds the program's input without ever blocking: a socket rather than a pipe, so
// a program that stops reading ends the writing (MSG_NOSIGNAL) instead of this
// process with SIGPIPE.
class InputFeed {
 public:
  explicit InputFeed(std::string_view input) : rest_(input) {}
  ~InputFeed() { close(); }
  InputFeed(const InputFeed&) = delete;
  InputFeed& operator=(const InputFeed&) = delete;

  bool open(int& child_end) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    ::shutdown(fds[0], SHUT_RD);
    ours_ = fds[0];
    child_end = fds[1];
    if (rest_.empty()) close();
    return true;
  }
  int fd() const { return ours_; }
  // Writes what the socket takes now; closes it when all is written or the program
  // no longer reads.
  void write_some() {
    const ssize_t n = ::send(ours_, rest_.data(), rest_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) rest_.remove_prefix(static_cast<std::size_t>(n));
    else if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0 || rest_.empty()) close();
  }
  void close() {
    if (ours_ >= 0) ::close(ours_);
    ours_ = -1;
  }

 private:
  std::string_view rest_;
  int ours_ = -1;
};

}  // namespace

Result<ProcessOutcome> run_to_completion(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const RunOptions& options) {
  ArgumentVector argv(program, args);
  std::vector<std::string> environment = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> environment_list = environment_pointers(environment);

  InputFeed feed(options.input.value_or(std::string_view{}));
  int child_input = -1;
  if (options.input && !feed.open(child_input)) return fail(system_error_text(errno));

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    if (child_input >= 0) ::close(child_input);
    return fail(system_error_text(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (child_input >= 0) posix_spawn_file_actions_adddup2(&actions, child_input, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // The window system's, the web view's and the network's files stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  init_clean_spawn_attributes(attr, options.new_session ? POSIX_SPAWN_SETSID : 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv.program(), &actions, &attr, argv.argv(),
                             options.environment ? environment_list.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (child_input >= 0) ::close(child_input);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return fail(system_error_text(rc));
  }

  ProcessOutcome outcome;
  char buffer[16384];
  int status = 0;
  bool ended = false;
  std::size_t after_end = 0;  // read after it ended: what it left waiting, within bounds
  // Read while it runs. A helper it leaves behind may keep the pipe open, so the
  // end of the program itself, not the end of the pipe, ends the reading.
  for (bool open = true; open;) {
    pollfd ready[2] = {{pipe_fds[0], POLLIN, 0}, {feed.fd(), POLLOUT, 0}};
    const int polled = ::poll(ready, feed.fd() >= 0 && !ended ? 2 : 1, ended ? 0 : 250);
    if (polled > 0 && ready[1].revents) feed.write_some();
    if (polled > 0 && ready[0].revents) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) {
        keep_tail(outcome.output, buffer, static_cast<std::size_t>(n));
        if (ended && (after_end += static_cast<std::size_t>(n)) > kOutputTailBytes) break;
      } else if (n == 0 || errno != EINTR) {
        open = false;
      }
      continue;
    }
    if (polled > 0) continue;  // only the input moved on
    if (polled < 0 && errno != EINTR) break;
    if (ended) break;  // it has ended and nothing more is waiting in the pipe
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) ended = true;
    else if (done < 0 && errno != EINTR) break;
  }
  ::close(pipe_fds[0]);
  feed.close();
  if (outcome.output.size() > kOutputTailBytes) outcome.output.erase(0, outcome.output.size() - kOutputTailBytes);

  while (!ended) {
    if (::waitpid(pid, &status, 0) == pid) ended = true;
    else if (errno != EINTR) return fail(system_error_text(errno));
  }
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

std::optional<std::string> signal_name(int signal) {
  if (const char* name = sigabbrev_np(signal)) return std::string("SIG") + name;
  return std::nullopt;
}

bool running_as_root() { return ::geteuid() == 0; }

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool folder_is_writable(const std::filesystem::path& folder) {
  // The effective user's rights, and a read-only file system counts as not writable.
  return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace velmoran::platform

#include "platform/watched_start.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/argument_vector.posix.h"
#include "platform/health_signal.h"
#include "platform/private_files.h"
#include "platform/spawn_attributes.posix.h"

extern char** environ;

namespace velmoran::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a stopped process has to end by itself before it is killed.
constexpr unsigned kStopGraceMs = 5000;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The environment with the socket's number added (an older one replaced).
std::vector<std::string> environment_with(int fd) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kHealthChannelVariable) + "=";
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*entry);
  env.push_back(prefix + std::to_string(fd));
  return env;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reaps `pid` if it has ended; true when it has. `status` gets its wait status, or
// -1 when someone else reaped it.
bool reaped(pid_t pid, int* status = nullptr) {
  int got_status = -1;
  pid_t got;
  do {
    got = waitpid(pid, &got_status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (status) *status = got == pid ? got_status : -1;
  return got == pid || (got < 0 && errno == ECHILD);
}

// Waits until `pid` ends or the deadline passes; true when it ended.
bool wait_for_end(pid_t pid, Clock::time_point deadline, int* status = nullptr) {
  Fd process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  while (!reaped(pid, status)) {
    int left = remaining_ms(deadline);
    if (left == 0) return false;
    if (process.get() >= 0) {
      pollfd watch{process.get(), POLLIN, 0};
      poll(&watch, 1, left);
    } else {
      // Without process descriptors: looked at again shortly.
      pollfd none{};
      poll(&none, 0, left < 50 ? left : 50);
    }
  }
  return true;
}

// A clean end, or one that was asked for, is the user's or the session's doing; any
// other is the program's own failure.
WatchedEnd end_of(int status) {
  if (status == -1) return WatchedEnd::Ended;
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? WatchedEnd::Quit : WatchedEnd::Ended;
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) return WatchedEnd::Quit;
  }
  return WatchedEnd::Ended;
}

}  // namespace

Result<WatchedStart> start_watched(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   unsigned deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(system_error_text(errno));
  Fd report(ends[0]);
  Fd handed(ends[1]);
  shutdown(report.get(), SHUT_WR);  // the report goes one way

  ArgumentVector argv(program, args);
  auto env_strings = environment_with(handed.get());
  std::vector<char*> env;
  for (auto& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Duplicated onto itself, the write end loses close-on-exec in the child only.
  posix_spawn_file_actions_adddup2(&actions, handed.get(), handed.get());
  posix_spawnattr_t attr;
  init_clean_spawn_attributes(attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv.program(), &actions, &attr, argv.argv(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(system_error_text(rc));
  handed.reset();  // from now on only the child holds it

  WatchedStart started{WatchedEnd::TimedOut, pid};
  for (;;) {
    pollfd watch{report.get(), POLLIN, 0};
    int ready = poll(&watch, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return started;  // the time is up
    char byte = 0;
    ssize_t got = read(report.get(), &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got == 1) {
      started.end = WatchedEnd::Healthy;
      return started;
    }
    break;  // closed without a report: the program ended, or let go of the socket
  }
  int status = -1;
  started.end = wait_for_end(pid, deadline, &status) ? end_of(status) : WatchedEnd::TimedOut;
  return started;
}

void stop_started(std::int64_t process_id) {
  const auto pid = static_cast<pid_t>(process_id);
  if (reaped(pid)) return;
  kill(pid, SIGTERM);
  if (wait_for_end(pid, Clock::now() + std::chrono::milliseconds(kStopGraceMs))) return;
  kill(pid, SIGKILL);
  wait_for_end(pid, Clock::now() + std::chrono::hours(1));
}

Result<void> spawn_self_detached(const std::vector<std::string>& args) {
  ArgumentVector argv("/proc/self/exe", args);
  posix_spawnattr_t attr;
  init_clean_spawn_attributes(attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv.program(), nullptr, &attr, argv.argv(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(system_error_text(rc));
  return {};
}

Result<void> keep_copy(const std::filesystem::path& file, const std::filesystem::path& kept) {
  std::error_code ignored;
  std::filesystem::remove(kept, ignored);
  if (link(file.c_str(), kept.c_str()) == 0) return {};
  const int link_error = errno;
  if (link_error != EPERM && link_error != EXDEV && link_error != ENOTSUP && link_error != EMLINK)
    return fail(system_error_text(link_error));
  // No second names here: a copy, written aside and renamed into place.
  unsigned mode = 0700;
  if (auto existing = file_mode(file)) mode = *existing & 0777;
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  if (error) return fail(error.message());
  std::string bytes(size, '\0');
  Fd in(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(system_error_text(errno));
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = read(in.get(), bytes.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail(got < 0 ? system_error_text(errno) : "the program file changed while it was kept");
    done += static_cast<std::size_t>(got);
  }
  std::string prefix = ".";  // built up in steps: GCC 12 misreads "." + string as overlapping
  prefix += kept.filename().string();
  prefix += "-";
  auto staged = write_unique_file(kept.parent_path(), prefix, bytes, mode);
  if (!staged) return std::move(staged).take_error();
  if (auto placed = replace_file_atomically(*staged, kept); !placed) {
    std::filesystem::remove(*staged, ignored);
    return placed;
  }
  return {};
}

}  // namespace velmoran::platform

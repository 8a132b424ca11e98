#include "install_helper/own_session.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/private_files.h"

namespace velmoran::install_helper {
namespace {

volatile sig_atomic_t g_stop_request = 0;
volatile sig_atomic_t g_child = 0;

void note(int signal) { g_stop_request = signal; }

void pass_on(int signal) {
  if (g_child > 0) ::kill(static_cast<pid_t>(g_child), signal);
}

void set_handler(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read or poll sees the request
  ::sigaction(signal, &action, nullptr);
}

// The parent left in the caller's session: it waits, out of the terminal's reach.
[[noreturn]] void wait_for(pid_t child) {
  g_child = child;
  for (int signal : {SIGINT, SIGQUIT, SIGHUP}) set_handler(signal, SIG_IGN);
  set_handler(SIGTERM, pass_on);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) std::_Exit(127);
  }
  if (WIFSIGNALED(status)) end_with_signal(WTERMSIG(status));
  std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

Result<void> stand_alone() {
  sigset_t job_control;
  sigemptyset(&job_control);
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&job_control, signal);
  ::sigprocmask(SIG_BLOCK, &job_control, nullptr);
  if (::setsid() >= 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return fail(platform::system_error_text(errno));
  if (child > 0) wait_for(child);
  // A child never leads a process group: this cannot fail.
  if (::setsid() < 0) return fail(platform::system_error_text(errno));
  return {};
}

void note_stop_requests() {
  for (int signal : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) set_handler(signal, note);
}

int stop_request() { return g_stop_request; }

std::string stop_text(int signal) {
  std::string text = "the installer was stopped by signal " + std::to_string(signal);
  if (const char* name = sigabbrev_np(signal)) text += std::string(" (SIG") + name + ")";
  return text + "; nothing was installed";
}

void end_with_signal(int signal) {
  // Root's memory is not written out as a core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  set_handler(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace velmoran::install_helper

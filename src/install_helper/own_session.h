#pragma once
// The installer stands alone: out of the session and process group of whoever
// started it, so that no terminal can stop it or end it half way (Ctrl+Z while the
// package tool holds its lock, Ctrl+\ while root's copy of the package is staged),
// and no process of the user's session can send it SIGCONT.
#include <string>

#include "lib/result.h"

namespace velmoran::install_helper {

// Blocks the job-control signals (SIGTSTP, SIGTTIN, SIGTTOU) and leaves for a
// session of its own. A process that leads its process group (a shell's job, or a
// terminal's first program) cannot: it forks, and only the child returns, in a new
// session; the parent stays behind in the caller's, ignores the terminal's signals
// (SIGINT, SIGQUIT, SIGHUP), passes on SIGTERM, waits for the child and ends as it
// ended. Fails only when the system lets it do neither.
Result<void> stand_alone();

// From here on SIGTERM, SIGINT, SIGQUIT and SIGHUP (which only root can still send)
// are noted rather than ending the process at once, so that it ends after removing
// what it staged and never in the middle of a package tool's run.
void note_stop_requests();

// The signal that asked this process to stop, or 0.
int stop_request();

// What a run stopped by `signal` says: "the installer was stopped by signal 15
// (SIGTERM); nothing was installed".
std::string stop_text(int signal);

// Ends the process with the signal `signal`, as if it had not been caught.
[[noreturn]] void end_with_signal(int signal);

}  // namespace velmoran::install_helper

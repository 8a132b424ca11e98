#pragma once
// The new version's side of the first-start watch: the watcher hands down one end
// of a connected socket pair (its number in VELMORAN_HEALTH_FD); the program writes
// to it once its page shows the chat screen. Only the process it was handed to can
// write it: it is neither a file nor inherited any further. A socket rather than a
// pipe, so that a watcher that has gone costs the write, not the program (no
// SIGPIPE).
namespace velmoran::platform {

inline constexpr const char* kHealthChannelVariable = "VELMORAN_HEALTH_FD";

// At start: keeps the handed-down socket (if any), closes it to the programs this one
// starts, and forgets the variable, so that a restart is not watched again.
void take_health_channel();

// Tells the watcher the program is healthy, once; nothing when no one watches.
void report_healthy();

}  // namespace velmoran::platform

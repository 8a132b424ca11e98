#pragma once
// What every program this process starts begins with: an empty signal mask and
// every signal at its default disposition, whatever this process has set.
#include <spawn.h>

#include <csignal>

namespace velmoran::platform {

inline void init_clean_spawn_attributes(posix_spawnattr_t& attr, short extra_flags = 0) {
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
}

}  // namespace velmoran::platform

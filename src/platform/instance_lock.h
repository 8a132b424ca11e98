#pragma once
// The lock that keeps a second process of the program off the profile folder: an
// operating-system lock on a file there, which the system lets go when the
// process ends, however it ends, so that a crash leaves no stale lock behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "lib/result.h"

namespace velmoran::platform {

class InstanceLock {
 public:
  // Takes the lock on `file` (created, only for this user, if missing) without
  // waiting: nullopt when another process holds it; an error when the file
  // cannot be opened.
  static Result<std::optional<InstanceLock>> try_take(const std::filesystem::path& file);

  InstanceLock(InstanceLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() { release(); }

  // Lets go of the lock at once (before a successor starts).
  void release();

 private:
  explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // the system's handle of the open file
};

// This process's claim to be the program's one running instance: the profile's
// lock and whatever else the shell holds for it (its name on the session bus).
// A successor this process starts (a restart, an updated version) must find the
// claim free, so whoever starts one lets go of it first.
void add_to_instance_claim(std::function<void()> let_go);
void let_go_of_instance_claim();

}  // namespace velmoran::platform

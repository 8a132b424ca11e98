#include <mutex>
#include <vector>

#include "platform/instance_lock.h"

namespace velmoran::platform {
namespace {

std::mutex g_claim_mutex;
std::vector<std::function<void()>>& claim() {
  static std::vector<std::function<void()>> parts;
  return parts;
}

}  // namespace

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

void add_to_instance_claim(std::function<void()> let_go) {
  std::lock_guard lock(g_claim_mutex);
  claim().push_back(std::move(let_go));
}

void let_go_of_instance_claim() {
  std::vector<std::function<void()>> parts;
  {
    std::lock_guard lock(g_claim_mutex);
    parts.swap(claim());
  }
  for (auto& part : parts) part();
}

}  // namespace velmoran::platform

#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "lib/result.h"

namespace velmoran::platform {

// Runs `body` on a new thread with `stack_bytes` of reserved stack and waits for it.
// An error only when the thread cannot be created; its text is the system's.
Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> body);

}  // namespace velmoran::platform

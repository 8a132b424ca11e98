#pragma once
#include <cstddef>
#include <functional>
#include <optional>

#include "context/built_in_context.h"
#include "startup/shell.h"

namespace velmoran {

// The host's start-up entry: registers the components and the command handler,
// builds the context and hands both to the platform's shell, which builds the
// application and runs its event loop. It never returns: the process always ends
// inside it.
[[noreturn]] void run(Shell& shell);

// Builds the context on a context thread with `stack_bytes` of reserved stack and
// waits for it. A thread that cannot be created ends the process through
// fail-fast; one that ends without a context ends it with status 101.
BuiltInContext build_context_on_thread(std::function<std::optional<BuiltInContext>()> factory,
                                       std::size_t stack_bytes);

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

}  // namespace velmoran

#pragma once
// The Windows shell, as start-up takes it: the components, then the window with
// its web view and the message loop. Without a web view runtime, start-up ends in
// its set-up.
#include "startup/shell.h"

namespace velmoran::shell_win32 {

class Win32Shell final : public Shell {
 public:
  Result<int> run(AppBuilder builder, BuiltInContext context) override;
};

}  // namespace velmoran::shell_win32

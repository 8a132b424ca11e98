#pragma once
// The Windows shell, as start-up takes it: the components, then the web view's
// runtime for the window. The window itself is not part of this build yet: with
// or without a runtime, start-up ends in its set-up.
#include "startup/shell.h"

namespace velmoran::shell_win32 {

class Win32Shell final : public Shell {
 public:
  Result<int> run(AppBuilder builder, BuiltInContext context) override;
};

}  // namespace velmoran::shell_win32

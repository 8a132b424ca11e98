#pragma once
// What start-up needs of a platform's shell: given the components and the context,
// it builds the window and runs the event loop. Each platform's shell implements
// it, and that platform's entry hands its shell to `run`.
#include "context/built_in_context.h"
#include "lib/builder.h"
#include "lib/result.h"

namespace velmoran {

class Shell {
 public:
  virtual ~Shell() = default;
  // Builds the application and runs its event loop; the loop's exit code, or why
  // the application could not be built. The application is never torn down: the
  // process exits with the code.
  virtual Result<int> run(AppBuilder builder, BuiltInContext context) = 0;
};

}  // namespace velmoran

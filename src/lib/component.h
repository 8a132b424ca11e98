#pragma once
// A named part of the host that the application initialises at start-up, in the
// order it was registered, and that adds its commands to the bridge.
#include <string_view>

#include "lib/result.h"

namespace velmoran {

struct BuiltInContext;
namespace bridge {
class CommandRegistry;
}

class Component {
 public:
  virtual ~Component() = default;
  virtual std::string_view name() const = 0;
  // Reads the component's settings from the built-in context; an error here ends start-up.
  virtual Result<void> initialize(const BuiltInContext& context) = 0;
  virtual void register_commands(bridge::CommandRegistry& registry) = 0;
};

}  // namespace velmoran

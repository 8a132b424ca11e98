#pragma once
// Collects what start-up registers, in order: the components, then the program's
// own command handler. The application initialises components in this order.
#include <memory>
#include <vector>

#include "lib/component.h"

namespace velmoran {

class AppBuilder {
 public:
  AppBuilder& component(std::unique_ptr<Component> component) {
    components_.push_back(std::move(component));
    return *this;
  }
  // The program's own commands (`app_info`), which no permission check guards.
  AppBuilder& command_handler(std::unique_ptr<Component> handler) {
    command_handler_ = std::move(handler);
    return *this;
  }

  std::vector<std::unique_ptr<Component>>& components() { return components_; }
  std::unique_ptr<Component>& own_commands() { return command_handler_; }

 private:
  std::vector<std::unique_ptr<Component>> components_;
  std::unique_ptr<Component> command_handler_;
};

}  // namespace velmoran

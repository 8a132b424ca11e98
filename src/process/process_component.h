#pragma once
// The process component ("process"): `process_restart` and `process_exit`. Both
// end the program through the event loop's own way out; a restart then starts
// the program's own executable again with the same arguments and ends with 0.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/component.h"
#include "lib/result.h"

namespace velmoran::process {

// The exit code with which a restart asks the event loop to end; it only marks the
// request inside the exit sequence.
inline constexpr int kRestartCode = 2147483647;

// What the component takes from its surroundings; the program's own by default.
struct ProcessEnvironment {
  std::function<Result<std::filesystem::path>()> own_executable;
  std::function<std::vector<std::string>()> program_arguments;
  std::function<Result<void>(const std::filesystem::path&, const std::vector<std::string>&)> spawn;
  std::function<void(int code)> end_process;  // does not return in the program
};

class ProcessComponent : public Component {
 public:
  explicit ProcessComponent(ProcessEnvironment environment = {});

  std::string_view name() const override { return "process"; }
  Result<void> initialize(const BuiltInContext& context) override;
  void register_commands(bridge::CommandRegistry& registry) override;

  bool restart_requested() const { return restart_mark_.load(); }
  void set_window_labels(std::vector<std::string> labels) { window_labels_ = std::move(labels); }

  // Starts the program again (failures go unreported) and ends this process with 0.
  void relaunch();

 private:
  ProcessEnvironment env_;
  std::atomic<bool> restart_mark_{false};
  std::vector<std::string> window_labels_{"main"};
  std::optional<std::filesystem::path> executable_;
  std::vector<std::string> arguments_;
  bool arguments_known_ = false;
};

}  // namespace velmoran::process

namespace velmoran {
// The process component of the shipped program.
std::unique_ptr<Component> make_process_component();
}  // namespace velmoran

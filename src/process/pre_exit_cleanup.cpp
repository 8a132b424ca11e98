/*
 * Runs one task on the main thread that empties the tables and hides windows, and blocks for at
 * most five seconds until it is done.
 */
#include "process/pre_exit_cleanup.h"

#include <chrono>
#include <future>
#include <memory>
#include <set>

namespace velmoran::process {

void run_pre_exit_cleanup(AppControl& app, bridge::ResourceTables& tables,
                          const std::vector<std::string>& window_labels) {
  // Shared with the task, which may still run after the wait below has given up.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  app.run_on_main([&app, &tables, window_labels, done] {
    std::set<std::string> hidden;
    auto hide = [&](const std::string& label) {
      // A label that comes up twice is hidden once.
      if (!hidden.insert(label).second) return;
      if (auto* window = app.window(label)) window->hide();
    };
    tables.clear_all(hide);
    // Windows whose table was never used are hidden all the same.
    for (const auto& label : window_labels) hide(label);
    done->set_value();
  });
  finished.wait_for(std::chrono::seconds(5));
}

}  // namespace velmoran::process

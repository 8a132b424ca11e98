#pragma once
// The update's installer, which runs with the administrator's rights: it takes the
// package from its standard input into a folder only it can reach, and installs it
// only when that copy is the signed release it was asked for, of this product, not
// older than the installed one. It never reads a path the user's processes can
// change, and leaves nothing behind: what an earlier run could not remove, it does.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "release/package_tools.h"
#include "lib/result.h"
#include "platform/run_process.h"

namespace velmoran::install_helper {

struct HelperSettings {
  PackageFormat format = PackageFormat::Deb;
  std::string package_name;         // the product's package
  std::string pubkey;               // base64 of the release's minisign public-key file
  std::filesystem::path staging;    // where its private folder is made (root's own)
  // The whole package comes within this: the program sends it from memory.
  std::chrono::seconds read_deadline{120};
};

// What the helper needs of the system; the real one runs the tools with a fixed
// environment, each in a session of its own.
struct HelperSystem {
  int package_input = 0;  // where the package comes from: standard input
  std::function<bool(const std::string&)> available;
  std::function<Result<platform::ProcessOutcome>(const ToolCall&)> run;
};

HelperSystem system_helper();

struct HelperEnding {
  int status = 0;
  std::string line;  // empty on success
  int signal = 0;    // the signal that stopped the run, which then ends with it
};

// `args` without the program's own path.
HelperEnding run_install_helper(const std::vector<std::string>& args, const HelperSettings& settings,
                                const HelperSystem& system);

}  // namespace velmoran::install_helper

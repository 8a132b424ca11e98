#include "install_helper/install_helper.h"

#include <system_error>

#include "release/helper_request.h"
#include "platform/private_files.h"
#include "platform/privileged_process.h"
#include "release/signature_check.h"

namespace velmoran::install_helper {
namespace {

// The download limit of the program, which sends no more.
constexpr std::size_t kPackageLimit = 1024ull * 1024 * 1024;

// The tools see nothing of the user's environment.
const std::vector<std::string>& tool_environment() {
  static const std::vector<std::string> environment = {
      "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
      "LC_ALL=C",
      "DEBIAN_FRONTEND=noninteractive",
  };
  return environment;
}

// The private folder and everything in it go when the run ends, whatever happened.
class StagingFolder {
 public:
  explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~StagingFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

HelperEnding refused(const std::string& why) { return {kRefused, "the update was refused: " + why}; }

// Runs a tool and reads its answer; a tool that cannot run is a refusal too: nothing
// is installed without every check.
template <class Read>
auto ask(const HelperSystem& system, const ToolCall& call, Read read) -> decltype(read(platform::ProcessOutcome{})) {
  auto outcome = system.run(call);
  if (!outcome) return fail(tool_name(call.program) + " could not be started: " + outcome.error());
  return read(*outcome);
}

// The package's own fields and the installed version, read from root's copy.
std::optional<HelperEnding> check_package(const HelperRequest& request, const std::string& copy,
                                          const HelperSettings& settings, const HelperSystem& system) {
  const auto format = settings.format;
  const auto fields_call = package_fields_call(format, copy);
  auto fields = ask(system, fields_call, [&](const platform::ProcessOutcome& outcome) -> Result<PackageFields> {
    if (auto read = tool_verdict(fields_call, outcome); !read) return std::move(read).take_error();
    return read_package_fields(outcome.output);
  });
  if (!fields) return refused(fields.error());
  if (fields->name != settings.package_name)
    return refused("the package is " + fields->name + ", not " + settings.package_name);
  const std::string& wanted = request.package_version;
  if (fields->version != wanted)
    return refused("the package holds version " + fields->version + ", not " + wanted);

  auto installed = ask(system, installed_version_call(format, settings.package_name),
                       [&](const platform::ProcessOutcome& outcome) { return read_installed_version(format, outcome); });
  if (!installed) return refused(installed.error());
  if (!*installed) return std::nullopt;
  auto older = ask(system, older_call(format, wanted, **installed),
                   [&](const platform::ProcessOutcome& outcome) { return read_older(format, outcome); });
  if (!older) return refused(older.error());
  if (*older) return refused("version " + wanted + " is older than the installed " + **installed);
  return std::nullopt;
}

}  // namespace

HelperSystem system_helper() {
  HelperSystem system;
  system.read_package = [] { return platform::read_standard_input(kPackageLimit, "the package is larger than 1 GiB"); };
  system.available = [](const std::string& path) { return platform::is_executable_file(path); };
  system.run = [](const ToolCall& call) {
    platform::RunOptions options;
    options.environment = tool_environment();
    return platform::run_to_completion(call.program, call.args, options);
  };
  return system;
}

HelperEnding run_install_helper(const std::vector<std::string>& args, const HelperSettings& settings,
                                const HelperSystem& system) {
  auto request = read_request(args);
  if (!request) return {kBadCommandLine, request.error()};

  // Root's own copy, in memory first: what is checked is what is installed.
  auto bytes = system.read_package();
  if (!bytes) return {kNotStaged, "the update could not be read: " + bytes.error()};
  updater::SignatureCheck signature{settings.pubkey, request->signature, request->version, true};
  if (auto verified = updater::verify_update_signature(*bytes, signature); !verified)
    return refused(verified.error());

  auto folder = platform::make_private_dir_under(settings.staging, "velmoran-install-update-");
  if (!folder) return {kNotStaged, "the update could not be copied: " + folder.error()};
  StagingFolder staging(*folder);
  const auto copy =
      (staging.path() / (settings.format == PackageFormat::Deb ? "update.deb" : "update.rpm")).string();
  if (auto written = platform::write_new_file(copy, *bytes, 0600); !written)
    return {kNotStaged, "the update could not be copied: " + written.error()};
  bytes->clear();
  bytes->shrink_to_fit();

  if (auto refusal = check_package(*request, copy, settings, system)) return *refusal;

  auto install = install_call(settings.format, copy, system.available);
  if (!install) return {kToolFailed, install.error()};
  auto outcome = system.run(*install);
  if (!outcome) return {kToolFailed, tool_name(install->program) + " could not be started: " + outcome.error()};
  if (auto verdict = tool_verdict(*install, *outcome); !verdict) return {kToolFailed, verdict.error()};
  return {kInstalled, ""};
}

}  // namespace velmoran::install_helper

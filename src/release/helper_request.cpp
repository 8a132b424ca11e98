#include "release/helper_request.h"

#include "release/package_tools.h"
#include "release/semver.h"

namespace velmoran::install_helper {
namespace {

// A signature file is four short lines; its base64 is some hundreds of characters.
constexpr std::size_t kSignatureLimit = 4096;

bool is_base64_text(const std::string& text) {
  for (char c : text) {
    const bool symbol = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
    if (!symbol) return false;
  }
  return !text.empty();
}

}  // namespace

bool is_helper_status(int status) { return status >= kBadCommandLine && status <= kNotStaged; }

Result<HelperRequest> read_request(const std::vector<std::string>& args) {
  const std::string usage = std::string("usage: ") + kHelperName + " VERSION SIGNATURE, with the package on standard input";
  if (args.size() != 2) return fail(usage);
  const auto version = updater::parse_version(args[0]);
  // Only the canonical text: it is what the signature names and what becomes the
  // package's version.
  if (!version || version->text() != args[0] || !is_plain_version_text(args[0]))
    return fail("the version \"" + args[0].substr(0, 64) + "\" is not a semantic version; " + usage);
  auto package_version = package_version_of(args[0]);
  if (!package_version) return fail("the version \"" + args[0] + "\" cannot be a package's version; " + usage);
  if (args[1].size() > kSignatureLimit || !is_base64_text(args[1]))
    return fail("the signature is not the base64 of a signature file; " + usage);
  return HelperRequest{args[0], args[1], std::move(*package_version)};
}

}  // namespace velmoran::install_helper

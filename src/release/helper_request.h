#pragma once
// The update installer's command line, and how it ends. It is started (through
// pkexec, or directly by the administrator's copy of the program) as
//
//   velmoran-install-update VERSION SIGNATURE   < package
//
// VERSION is the release to install (a semantic version), SIGNATURE the base64
// of its minisign signature file; the package itself comes on standard input.
// Anything else is refused.
#include <string>
#include <vector>

#include "lib/result.h"

namespace velmoran::install_helper {

inline constexpr const char* kHelperName = "velmoran-install-update";

// Exit statuses; every status but 0 comes with one line of text, the last it prints.
inline constexpr int kInstalled = 0;
inline constexpr int kBadCommandLine = 2;
inline constexpr int kRefused = 3;       // the package is not the signed release asked for
inline constexpr int kToolFailed = 4;    // the package tool could not install it
inline constexpr int kNotStaged = 5;     // the package could not be read or copied

// Whether an exit status is one of the helper's own, which carry their text.
bool is_helper_status(int status);

struct HelperRequest {
  std::string version;          // canonical semantic version text
  std::string signature;        // base64 of the signature file
  std::string package_version;  // the version its package carries
};

// `args` without the program's own path.
Result<HelperRequest> read_request(const std::vector<std::string>& args);

}  // namespace velmoran::install_helper

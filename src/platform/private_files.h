#pragma once
// Files the update client writes: a private folder in the temporary directory, a
// file created only if it does not exist yet, and an atomic replacement.
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::platform {

// A new folder in the system's temporary directory, readable only by this user
// (0700; on Windows an access list for this user alone), named `prefix` followed by a random alphanumeric suffix.
Result<std::filesystem::path> make_private_temp_dir(const std::string& prefix);

// The same in `base` instead of the temporary directory named by the environment.
Result<std::filesystem::path> make_private_dir_under(const std::filesystem::path& base, const std::string& prefix);

// Creates `path` (it must not exist yet; a symbolic link there is refused) with
// `mode`, writes `bytes` and flushes them to the disk.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Creates `dir` (0700); an existing folder is kept.
Result<void> make_private_dir(const std::filesystem::path& dir);

// Moves `staged` over `target` in one step; both must be in the same folder (the
// same file system). On failure `target` is untouched.
Result<void> replace_file_atomically(const std::filesystem::path& staged, const std::filesystem::path& target);

// The permission bits of an existing file.
Result<unsigned> file_mode(const std::filesystem::path& path);

// Whether only this user may enter or read `path`: on POSIX systems its owner is
// this user and its mode grants nothing to group and others; on Windows its access
// list grants to this user and to no one else but the system itself.
Result<bool> only_owner_may_enter(const std::filesystem::path& path);

// The text of the system error `error` ("Permission denied (os error 13)"); on
// Windows a Windows error number ("Access is denied. (os error 5)").
std::string system_error_text(int error);

}  // namespace velmoran::platform

namespace velmoran::platform {

// Writes `bytes` to a new file in `dir` named `prefix` plus a random suffix,
// created exclusively, with `mode`, flushed to the disk; returns its path.
Result<std::filesystem::path> write_unique_file(const std::filesystem::path& dir, const std::string& prefix,
                                                std::string_view bytes, unsigned mode);

}  // namespace velmoran::platform

/*
 * Creates, fills and replaces private files through POSIX calls, returning failures as the
 * system's error text. write_new_file and write_unique_file differ in how they open the file, then
 * share fill_and_close. A file staged by either in the target's folder can be moved into place by
 * replace_file_atomically.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmoran::platform {
namespace {

// Writes all of `bytes` to the new file `fd`, gives it `mode`, makes it durable and
// closes it: 0, or the error after the file has been closed and removed.
int fill_and_close(int fd, const char* path, std::string_view bytes, unsigned mode) {
  int error = 0;
  // write may take fewer bytes than offered: if 4 of 10 are taken, the next turn starts at byte 4.
  // A call interrupted by a signal is repeated with done unchanged.
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n >= 0) done += static_cast<std::size_t>(n);
    else if (errno != EINTR) error = errno;
  }
  // The umask may have narrowed the mode; the caller's mode is the one meant.
  if (error == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) error = errno;
  // close can report an error of its own, but an earlier one takes precedence.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path);
  return error;
}

}  // namespace

std::string system_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

Result<std::filesystem::path> make_private_dir_under(const std::filesystem::path& base, const std::string& prefix) {
  // mkdtemp creates the folder with mode 0700 and a random alphanumeric suffix.
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return fail(system_error_text(errno));
  return std::filesystem::path(pattern);
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  // O_EXCL fails when the name is taken, so removal after a failed write does not cost an existing
  // file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(system_error_text(errno));
  if (int error = fill_and_close(fd, path.c_str(), bytes, mode)) return fail(system_error_text(error));
  return {};
}

Result<void> make_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  // Saved because lstat may overwrite errno, and the error to report is mkdir's.
  int error = errno;
  struct stat st;
  // lstat does not follow links, so a symbolic link to a folder still fails with EEXIST. A folder
  // already there keeps its mode.
  if (error == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return fail(system_error_text(error));
}

Result<void> replace_file_atomically(const std::filesystem::path& staged, const std::filesystem::path& target) {
  if (::rename(staged.c_str(), target.c_str()) != 0) return fail(system_error_text(errno));
  // Make the rename itself durable.
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already taken effect here, so trouble opening or flushing the folder is not
  // returned as a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Result<unsigned> file_mode(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(system_error_text(errno));
  // The mask drops the file type but keeps the set-id and sticky bits: 0100755 gives 0755.
  return static_cast<unsigned>(st.st_mode & 07777);
}

Result<std::filesystem::path> write_unique_file(const std::filesystem::path& dir, const std::string& prefix,
                                                std::string_view bytes, unsigned mode) {
  std::string pattern = (dir / (prefix + "XXXXXX")).string();
  // mkostemp writes the random suffix into pattern, which from then on is the file's real path.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error_text(errno));
  if (int error = fill_and_close(fd, pattern.c_str(), bytes, mode)) return fail(system_error_text(error));
  return std::filesystem::path(pattern);
}

Result<bool> only_owner_may_enter(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail(system_error_text(errno));
  // 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and fails.
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace velmoran::platform

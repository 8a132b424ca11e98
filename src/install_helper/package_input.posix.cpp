/*
 * Copies the input into a new file as it arrives and returns a read-only mapping of that file,
 * which its owner unmaps when destroyed. One loop waits, reads up to 64 KiB and writes it out,
 * looking at the stop request and the deadline on each pass.
 */
#include "install_helper/package_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "install_helper/own_session.h"
#include "platform/private_files.h"

namespace velmoran::install_helper {
namespace {

Error unread(const std::string& why) { return fail("the update could not be read: " + why); }
Error uncopied(int error) { return fail("the update could not be copied: " + platform::system_error_text(error)); }

Result<void> write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    // A write may take less than asked: after 40,000 of 65,536 bytes the loop goes on with the
    // other 25,536.
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return uncopied(errno);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Copies `input` into `file` until the input ends.
Result<std::size_t> copy_input(int input, int file, const PackageLimits& limits) {
  using Clock = std::chrono::steady_clock;
  // A fixed point on the steady clock: neither arriving bytes nor a change of the system's time
  // moves it.
  const auto deadline = Clock::now() + limits.deadline;
  const std::string late =
      "the package did not arrive in full within " + std::to_string(limits.deadline.count()) + " seconds";
  std::size_t total = 0;
  char buffer[1 << 16];
  for (;;) {
    if (const int signal = stop_request()) return fail(stop_text(signal));
    // Rounded up, so 0.4 ms left still waits 1 ms instead of counting as late.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return unread(late);
    pollfd ready{input, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return unread(platform::system_error_text(errno));
    if (polled == 0) continue;
    const ssize_t n = ::read(input, buffer, sizeof buffer);
    if (n == 0) return total;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return unread(platform::system_error_text(errno));
    total += static_cast<std::size_t>(n);
    // Checked before the write, so the file never grows past the limit; exactly max_bytes is
    // accepted.
    if (total > limits.max_bytes) return unread(limits.too_large);
    if (auto written = write_all(file, buffer, static_cast<std::size_t>(n)); !written) return std::move(written).take_error();
  }
}

}  // namespace

ReceivedPackage::ReceivedPackage(ReceivedPackage&& other) noexcept : map_(other.map_), size_(other.size_) {
  // The moved-from object gives up the mapping, so it is unmapped once.
  other.map_ = nullptr;
  other.size_ = 0;
}

ReceivedPackage::~ReceivedPackage() {
  if (map_ && size_ > 0) ::munmap(const_cast<void*>(map_), size_);
}

Result<ReceivedPackage> receive_package(int input, int folder, const std::string& name, const PackageLimits& limits) {
  const int file = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return uncopied(errno);
  auto size = copy_input(input, file, limits);
  if (!size) {
    ::close(file);
    return std::move(size).take_error();
  }
  // mmap rejects a length of zero, so an empty package becomes an empty view with nothing to
  // unmap.
  if (*size == 0) {
    ::close(file);
    return ReceivedPackage(nullptr, 0);
  }
  void* map = ::mmap(nullptr, *size, PROT_READ, MAP_SHARED, file, 0);
  // Saved before close can change errno. The mapping stays valid without the descriptor.
  const int error = errno;
  ::close(file);
  if (map == MAP_FAILED) return uncopied(error);
  return ReceivedPackage(map, *size);
}

}  // namespace velmoran::install_helper

#pragma once
// The package as it arrives on the installer's standard input, written straight
// into root's copy in its private folder as it comes, within a size limit and a
// deadline; then read back from that copy, mapped from the file, so that what is
// checked is what is installed and never all of it sits in the process's memory.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::install_helper {

struct PackageLimits {
  std::size_t max_bytes = 0;
  std::string too_large;             // the text when it is larger
  std::chrono::seconds deadline{0};  // for the whole package, from when reading starts
};

class ReceivedPackage {
 public:
  ReceivedPackage(const void* map, std::size_t size) : map_(map), size_(size) {}
  ReceivedPackage(ReceivedPackage&& other) noexcept;
  ReceivedPackage& operator=(ReceivedPackage&&) = delete;
  ~ReceivedPackage();
  std::string_view bytes() const { return {static_cast<const char*>(map_), size_}; }

 private:
  const void* map_;
  std::size_t size_;
};

// Reads `input` to its end into the new file `name` (0600) in the folder open as
// `folder`. The error is the whole text: "the update could not be read: ..." for
// the input (too large, too late), "... could not be copied: ..." for the file,
// stop_text when a signal asked the installer to stop.
Result<ReceivedPackage> receive_package(int input, int folder, const std::string& name, const PackageLimits& limits);

}  // namespace velmoran::install_helper

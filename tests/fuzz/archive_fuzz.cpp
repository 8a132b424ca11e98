// A downloaded ZIP archive, unpacked as the Windows hand-off does: whatever the
// bytes, every file written lies inside the folder given, and an entry name that
// is accepted never climbs out of it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"
#include "updater/handoff/archive.h"

namespace {

namespace fs = std::filesystem;
using namespace velmoran::updater;

// Written files are flushed to the disk; a memory-backed folder keeps that cheap.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    std::error_code error;
    fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path made = base / ("velmoran-archive-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

bool lexically_inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && !relative.is_absolute() && *relative.begin() != "..";
}

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ignored;
    fs::remove_all(work_folder(), ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RemoveAtExit cleanup;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The input's first line also stands for one entry name.
  const std::string_view name = bytes.substr(0, bytes.find('\n'));
  if (auto path = confined_entry_path(name)) {
    FUZZ_CHECK(!path->is_absolute(), std::string(name));
    for (const auto& part : *path) FUZZ_CHECK(part != "..", std::string(name));
  }

  const fs::path folder = work_folder() / "out";
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directory(folder);
  auto written = extract_zip(bytes, folder);
  if (written) {
    for (const auto& file : *written) {
      FUZZ_CHECK(lexically_inside(file, folder), file.string());
      FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(file)), file.string());
    }
    (void)first_installer_in(*written);
  } else {
    FUZZ_CHECK(!written.error().empty(), "an archive failed without a reason");
  }
  // Nothing at all outside the folder: the work folder holds "out" only.
  for (const auto& entry : fs::directory_iterator(work_folder()))
    FUZZ_CHECK(entry.path().filename() == "out", entry.path().string());
  fs::remove_all(folder, error);
  return 0;
}

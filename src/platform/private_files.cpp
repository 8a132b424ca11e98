/*
 * Looks up the temporary directory and leaves the folder's creation to make_private_dir_under; a
 * failed lookup comes back as error text.
 */
#include "platform/private_files.h"

namespace velmoran::platform {

Result<std::filesystem::path> make_private_temp_dir(const std::string& prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return make_private_dir_under(base, prefix);
}

}  // namespace velmoran::platform

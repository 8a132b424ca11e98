#include "updater/handoff/installer_format.h"

#include "config/build_settings.h"

namespace velmoran::updater {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The ELF class and machine of the processor this program is built for.
struct ElfMachine {
  unsigned elf_class = 0, machine = 0;
};

ElfMachine this_machine() {
  const std::string_view arch = build::kTargetArch;
  if (arch == "x86_64") return {2, 62};
  if (arch == "aarch64") return {2, 183};
  if (arch == "i686") return {1, 3};
  return {};
}

bool is_zip(std::string_view bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "PK\x03\x04"sv) || starts_with(bytes, "PK\x05\x06"sv) ||
         starts_with(bytes, "PK\x07\x08"sv) || starts_with(bytes, "PK00PK\x03\x04"sv);
}

}  // namespace

Result<DownloadFormat> recognise_windows_download(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (is_zip(bytes)) return DownloadFormat::ZipArchive;
  if (starts_with(bytes, "MZ"sv)) return DownloadFormat::NsisInstaller;
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return DownloadFormat::MsiPackage;
  return fail(kInvalidFormatText);
}

Result<DownloadFormat> recognise_linux_download(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (!starts_with(bytes, "\x7F" "ELF"sv) || bytes.size() < 20) return fail(kInvalidFormatText);
  // Only an executable this machine can run replaces the program: the right word
  // size, byte order and processor.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned machine = at(18) | (at(19) << 8);
  const ElfMachine expected = this_machine();
  if (at(4) != expected.elf_class || at(5) != 1 /* little-endian */ || machine != expected.machine)
    return fail(kInvalidFormatText);
  return DownloadFormat::LinuxExecutable;
}

}  // namespace velmoran::updater

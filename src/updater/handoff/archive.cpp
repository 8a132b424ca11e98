#include "updater/handoff/archive.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "platform/private_files.h"

namespace velmoran::updater {
namespace {

// Copies the message, because libzip's text belongs to the error object and is gone after
// zip_error_fini.
std::string zip_error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  return text;
}

Error outside(std::string_view name) {
  return fail("the archive entry \"" + std::string(name) + "\" would be extracted outside its folder");
}

}  // namespace

Result<std::filesystem::path> confined_entry_path(std::string_view name) {
  if (name.empty()) return fail("the archive holds an entry without a name");
  if (name.find('\0') != std::string_view::npos) return outside(name);
  // Both separators count: the archive may come from Windows.
  if (name[0] == '/' || name[0] == '\\') return outside(name);
  if (name.size() >= 2 && name[1] == ':') return outside(name);
  std::filesystem::path out;
  std::size_t start = 0;
  // A trailing separator needs no special case: "app/" gives "app" and then an empty part, which
  // is dropped. "a\b/./c" becomes a/b/c, while "a/../b" is refused even though it would stay
  // inside. A name such as "./" yields an empty path, which extract_zip skips.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return outside(name);
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  return out;
}

namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Result<Archive> open_archive(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!raw) {
    zip_source_free(source);
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  zip_error_fini(&error);
  return Archive(raw, &zip_discard);
}

// The content of entry `index`, read up to `limit` bytes (`read` counts them).
Result<std::string> entry_content(zip_t* archive, zip_uint64_t index, std::uint64_t& read) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0), &zip_fclose);
  if (!file) return fail(zip_strerror(archive));
  std::string content;
  char buffer[64 * 1024];
  while (true) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return fail(zip_file_strerror(file.get()));
    if (n == 0) break;
    read += static_cast<std::uint64_t>(n);
    if (read > kArchiveUnpackedLimitBytes) return fail(kTooLargeUnpackedText);
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace

Result<std::vector<std::filesystem::path>> extract_zip(std::string_view bytes, const std::filesystem::path& folder) {
  auto opened = open_archive(bytes);
  if (!opened) return std::move(opened).take_error();
  Archive archive = std::move(*opened);

  struct Entry {
    zip_uint64_t index;
    std::filesystem::path relative;
    bool directory;
  };
  std::vector<Entry> entries;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return fail(zip_strerror(archive.get()));
  if (static_cast<std::uint64_t>(count) > kArchiveEntryLimit) return fail(kTooManyEntriesText);
  std::uint64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return fail(zip_strerror(archive.get()));
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kArchiveUnpackedLimitBytes - declared) return fail(kTooLargeUnpackedText);
    if (st.valid & ZIP_STAT_SIZE) declared += st.size;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) return fail(zip_strerror(archive.get()));
    auto relative = confined_entry_path(name);
    if (!relative) return std::move(relative).take_error();
    std::string_view view(name);
    bool directory = !view.empty() && (view.back() == '/' || view.back() == '\\');
    entries.push_back({static_cast<zip_uint64_t>(i), std::move(*relative), directory});
  }

  std::vector<std::filesystem::path> written;
  std::uint64_t unpacked = 0;  // counted as read: a declared size may lie
  for (const auto& entry : entries) {
    if (entry.relative.empty()) continue;
    std::filesystem::path target = folder / entry.relative;
    // Parents are made one by one, each private, so that none is a link placed by
    // an earlier entry (entries are never links here).
    std::filesystem::path dir = folder;
    auto parent = entry.directory ? entry.relative : entry.relative.parent_path();
    for (const auto& part : parent) {
      dir /= part;
      if (auto made = platform::make_private_dir(dir); !made) return std::move(made).take_error();
    }
    if (entry.directory) continue;

    auto content = entry_content(archive.get(), entry.index, unpacked);
    if (!content) return std::move(content).take_error();
    if (auto ok = platform::write_new_file(target, *content, 0700); !ok) return std::move(ok).take_error();
    written.push_back(target);
  }
  return written;
}

// List order decides when there are several: from readme.txt, Setup.EXE and app.msi it returns
// Setup.EXE. An empty list ends in the error.
Result<std::filesystem::path> first_installer_in(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::string ext = file.extension().string();
    // ASCII only: the process locale must not change what a name means.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (ext == ".exe" || ext == ".msi") return file;
  }
  return fail("binary for the current target not found in the archive");
}

Result<std::string> zip_entry_content(std::string_view bytes, const std::filesystem::path& relative) {
  auto opened = open_archive(bytes);
  if (!opened) return std::move(opened).take_error();
  Archive archive = std::move(*opened);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return fail(zip_strerror(archive.get()));
  // The first entry of that path, as extract_zip wrote it (a later one of the
  // same path would have failed there).
  for (zip_int64_t i = 0; i < count && static_cast<std::uint64_t>(i) < kArchiveEntryLimit; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) return fail(zip_strerror(archive.get()));
    auto path = confined_entry_path(name);
    if (!path || *path != relative) continue;
    std::uint64_t read = 0;
    return entry_content(archive.get(), static_cast<zip_uint64_t>(i), read);
  }
  return fail("binary for the current target not found in the archive");
}

}  // namespace velmoran::updater

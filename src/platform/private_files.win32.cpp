#include "platform/private_files.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/random_source.h"
#include "platform/wide_text.win32.h"

namespace velmoran::platform {
namespace {

// This process's user, as the text form of its security identifier.
Result<std::wstring> user_sid_text() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return fail(windows_error_text(::GetLastError()));
  OwnedHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  auto storage = std::make_unique<char[]>(size);
  if (!::GetTokenInformation(token.get(), TokenUser, storage.get(), size, &size))
    return fail(windows_error_text(::GetLastError()));
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(storage.get())->User.Sid, &text))
    return fail(windows_error_text(::GetLastError()));
  std::wstring out(text);
  ::LocalFree(text);
  return out;
}

// A security descriptor that lets only this user in, and takes nothing from the
// folder above; files created inside inherit it.
class OwnerOnly {
 public:
  static Result<OwnerOnly> make() {
    auto sid = user_sid_text();
    if (!sid) return std::move(sid).take_error();
    const std::wstring sddl = L"O:" + *sid + L"D:P(A;OICI;FA;;;" + *sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      return fail(windows_error_text(::GetLastError()));
    return OwnerOnly(descriptor);
  }
  OwnerOnly(OwnerOnly&& other) noexcept : descriptor_(std::exchange(other.descriptor_, nullptr)) {}
  OwnerOnly& operator=(OwnerOnly&&) = delete;
  ~OwnerOnly() {
    if (descriptor_) ::LocalFree(descriptor_);
  }
  SECURITY_ATTRIBUTES attributes() const { return {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE}; }

 private:
  explicit OwnerOnly(PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor) {}
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint8_t bytes[6];
  fill_random(bytes);
  std::string out;
  // 62 letters from 256 values: a bias too small to matter for a name.
  for (auto b : bytes) out += kAlphabet[b % 62];
  return out;
}

// How many random names are tried before a full folder is reported.
constexpr int kNameTries = 100;

// Creates `path` new (a link or anything else already there is refused, never
// followed), writes `bytes` and flushes them; on failure removes it again.
Result<void> create_and_fill(const std::filesystem::path& path, std::string_view bytes, DWORD& error) {
  OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    error = ::GetLastError();
    return fail(windows_error_text(error));
  }
  error = 0;
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    DWORD written = 0;
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file.get(), bytes.data() + done, part, &written, nullptr)) error = ::GetLastError();
    done += written;
  }
  if (error == 0 && !::FlushFileBuffers(file.get())) error = ::GetLastError();
  file.reset();
  if (error != 0) {
    ::DeleteFileW(path.c_str());
    return fail(windows_error_text(error));
  }
  return {};
}

}  // namespace

std::string system_error_text(int error) { return windows_error_text(static_cast<DWORD>(error)); }

Result<std::filesystem::path> make_private_dir_under(const std::filesystem::path& base, const std::string& prefix) {
  auto owner_only = OwnerOnly::make();
  if (!owner_only) return std::move(owner_only).take_error();
  SECURITY_ATTRIBUTES attributes = owner_only->attributes();
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int i = 0; i < kNameTries && error == ERROR_ALREADY_EXISTS; ++i) {
    auto path = base / std::filesystem::u8path(prefix + random_suffix());
    if (::CreateDirectoryW(path.c_str(), &attributes)) return path;
    error = ::GetLastError();
  }
  return fail(windows_error_text(error));
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  // Permission bits have no meaning here: the file takes its folder's access list.
  (void)mode;
  DWORD error = 0;
  return create_and_fill(path, bytes, error);
}

Result<void> make_private_dir(const std::filesystem::path& dir) {
  auto owner_only = OwnerOnly::make();
  if (!owner_only) return std::move(owner_only).take_error();
  SECURITY_ATTRIBUTES attributes = owner_only->attributes();
  if (::CreateDirectoryW(dir.c_str(), &attributes)) return {};
  const DWORD error = ::GetLastError();
  // An existing folder is kept; a link or junction of that name is not a folder.
  const DWORD found = ::GetFileAttributesW(dir.c_str());
  if (error == ERROR_ALREADY_EXISTS && found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) &&
      !(found & FILE_ATTRIBUTE_REPARSE_POINT))
    return {};
  return fail(windows_error_text(error));
}

Result<void> replace_file_atomically(const std::filesystem::path& staged, const std::filesystem::path& target) {
  // Write-through: the call returns once the move is on the disk.
  if (!::MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(windows_error_text(::GetLastError()));
  return {};
}

Result<unsigned> file_mode(const std::filesystem::path& path) {
  // Windows has no permission bits: a read-only file reads as 0555, any other 0755.
  const DWORD found = ::GetFileAttributesW(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return fail(windows_error_text(::GetLastError()));
  return (found & FILE_ATTRIBUTE_READONLY) ? 0555u : 0755u;
}

Result<std::filesystem::path> write_unique_file(const std::filesystem::path& dir, const std::string& prefix,
                                                std::string_view bytes, unsigned mode) {
  (void)mode;
  DWORD error = ERROR_FILE_EXISTS;
  Result<void> written = fail(windows_error_text(error));
  for (int i = 0; i < kNameTries && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS); ++i) {
    auto path = dir / std::filesystem::u8path(prefix + random_suffix());
    written = create_and_fill(path, bytes, error);
    if (written) return path;
  }
  return std::move(written).take_error();
}

Result<bool> only_owner_may_enter(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  const DWORD status = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, &dacl, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) return fail(windows_error_text(status));
  std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
  auto sid = user_sid_text();
  if (!sid) return std::move(sid).take_error();
  if (!dacl) return false;  // no access list lets everyone in
  // Every entry grants, and only to this user or to the system itself (which may
  // enter anything anyway).
  bool user_granted = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return false;
    if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &text)) return false;
    const std::wstring grantee(text);
    ::LocalFree(text);
    if (grantee == *sid) user_granted = true;
    else if (grantee != L"S-1-5-18") return false;
  }
  return user_granted;
}

}  // namespace velmoran::platform

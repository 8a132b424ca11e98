#pragma once
// The system speaks UTF-16; the program's texts are UTF-8. Helpers the Windows
// files of the platform layer share.
#include <windows.h>

#include <string>
#include <string_view>

namespace velmoran::platform {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's message for a Windows error number, without its line end, followed
// by " (os error N)".
std::string windows_error_text(DWORD error);

// Owns a handle and closes it.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() {
    HANDLE out = handle_;
    handle_ = nullptr;
    return out;
  }
  void reset() {
    if (handle_) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace velmoran::platform

#include "platform/run_process.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/process_start.win32.h"
#include "platform/random_source.h"
#include "platform/wide_text.win32.h"

namespace velmoran::platform {
namespace {

void keep_tail(std::string& tail, const char* chunk, std::size_t size) {
  tail.append(chunk, size);
  if (tail.size() > 2 * kOutputTailBytes) tail.erase(0, tail.size() - kOutputTailBytes);
}

// A pipe whose one end this process uses asynchronously (waited on beside the
// program itself) and whose other end the program inherits. Anonymous pipes have no
// asynchronous mode, so it is a named pipe of a random name, for one client only.
struct Pipe {
  OwnedHandle ours;
  OwnedHandle theirs;
};

Result<Pipe> make_pipe(bool we_read) {
  std::uint8_t bytes[16];
  fill_random(bytes);
  std::wstring name = L"\\\\.\\pipe\\velmoran-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
  for (auto b : bytes) name += L"0123456789abcdef"[b & 15];
  const DWORD direction = we_read ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND;
  Pipe pipe;
  pipe.ours = OwnedHandle(::CreateNamedPipeW(name.c_str(), direction | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                             PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536,
                                             0, nullptr));
  if (!pipe.ours) return fail(windows_error_text(::GetLastError()));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe.theirs = OwnedHandle(::CreateFileW(name.c_str(), we_read ? GENERIC_WRITE : GENERIC_READ, 0, &inheritable,
                                          OPEN_EXISTING, 0, nullptr));
  if (!pipe.theirs) return fail(windows_error_text(::GetLastError()));
  return pipe;
}

// One asynchronous read or write at a time on this process's end of a pipe.
class Transfer {
 public:
  explicit Transfer(HANDLE pipe) : pipe_(pipe), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
  }
  ~Transfer() { cancel(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  HANDLE event() const { return event_.get(); }
  bool pending() const { return pending_; }

  // Starts a read into `buffer` or a write of `bytes`; false when the pipe has closed.
  bool start_read(char* buffer, DWORD size) {
    pending_ = true;
    if (::ReadFile(pipe_, buffer, size, nullptr, &overlapped_) || ::GetLastError() == ERROR_IO_PENDING) return true;
    pending_ = false;
    return false;
  }
  bool start_write(std::string_view bytes) {
    pending_ = true;
    if (::WriteFile(pipe_, bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 65536)), nullptr,
                    &overlapped_) ||
        ::GetLastError() == ERROR_IO_PENDING)
      return true;
    pending_ = false;
    return false;
  }
  // The bytes moved once the event is set; nothing when the pipe has closed.
  std::optional<DWORD> finish() {
    pending_ = false;
    DWORD moved = 0;
    if (!::GetOverlappedResult(pipe_, &overlapped_, &moved, FALSE)) return std::nullopt;
    return moved;
  }
  void cancel() {
    if (!pending_) return;
    ::CancelIoEx(pipe_, &overlapped_);
    DWORD ignored = 0;
    ::GetOverlappedResult(pipe_, &overlapped_, &ignored, TRUE);
    pending_ = false;
  }

 private:
  HANDLE pipe_;
  OwnedHandle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

}  // namespace

Result<ProcessOutcome> run_to_completion(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const RunOptions& options) {
  auto output = make_pipe(true);
  if (!output) return std::move(output).take_error();
  std::optional<Pipe> input;
  OwnedHandle nothing;
  if (options.input) {
    auto made = make_pipe(false);
    if (!made) return std::move(made).take_error();
    input = std::move(*made);
  } else {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    nothing = OwnedHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                        OPEN_EXISTING, 0, nullptr));
    if (!nothing) return fail(windows_error_text(::GetLastError()));
  }

  ProcessStart how;
  how.streams = StandardHandles{input ? input->theirs.get() : nothing.get(), output->theirs.get(),
                                output->theirs.get()};
  how.environment = options.environment;
  how.creation_flags = CREATE_NO_WINDOW;
  auto process = start_process(program, args, how);
  // The program holds its own copies now; ours would keep the pipes open.
  output->theirs.reset();
  if (input) input->theirs.reset();
  nothing.reset();
  if (!process) return std::move(process).take_error();

  ProcessOutcome outcome;
  char buffer[16384];
  Transfer reading(output->ours.get());
  std::optional<Transfer> writing;
  std::string_view rest = options.input.value_or(std::string_view{});
  if (input) writing.emplace(input->ours.get());
  auto close_input = [&] {
    if (writing) writing->cancel();
    writing.reset();
    if (input) input->ours.reset();
  };
  if (input && rest.empty()) close_input();
  bool open = reading.start_read(buffer, sizeof buffer);
  if (writing && !writing->start_write(rest)) close_input();

  // Read and write while it runs. A helper it leaves behind may keep the pipe open,
  // so the end of the program itself, not the end of the pipe, ends the reading;
  // what it left in the pipe is read within bounds.
  bool ended = false;
  std::size_t after_end = 0;
  while (open) {
    HANDLE waits[3];
    DWORD count = 0;
    waits[count++] = reading.event();
    if (!ended) waits[count++] = process->get();
    const bool with_input = writing && writing->pending() && !ended;
    if (with_input) waits[count++] = writing->event();
    const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, ended ? 0 : INFINITE);
    if (woke == WAIT_OBJECT_0) {
      const auto moved = reading.finish();
      if (!moved) break;  // the pipe closed: every writer is gone
      keep_tail(outcome.output, buffer, *moved);
      if (ended && (after_end += *moved) > kOutputTailBytes) break;
      open = reading.start_read(buffer, sizeof buffer);
    } else if (woke == WAIT_OBJECT_0 + 1 && !ended) {
      ended = true;
    } else if (with_input && woke == WAIT_OBJECT_0 + count - 1) {
      const auto moved = writing->finish();
      if (moved) rest.remove_prefix(*moved);
      if (!moved || rest.empty() || !writing->start_write(rest)) close_input();
    } else {
      break;  // ended and nothing more is waiting, or the wait itself failed
    }
  }
  reading.cancel();
  close_input();
  if (outcome.output.size() > kOutputTailBytes) outcome.output.erase(0, outcome.output.size() - kOutputTailBytes);

  ::WaitForSingleObject(process->get(), INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process->get(), &code)) return fail(windows_error_text(::GetLastError()));
  outcome.exit_code = static_cast<int>(code);
  return outcome;
}

std::optional<std::string> signal_name(int) { return std::nullopt; }

bool running_as_root() {
  // The administrator's rights: a token that is elevated.
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  OwnedHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

bool is_executable_file(const std::filesystem::path& path) {
  const DWORD found = ::GetFileAttributesW(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES || (found & FILE_ATTRIBUTE_DIRECTORY)) return false;
  DWORD kind = 0;
  return ::GetBinaryTypeW(path.c_str(), &kind) != 0;
}

bool folder_is_writable(const std::filesystem::path& folder) {
  // Asked of the file system itself: a file created there and removed again. The
  // access lists' own answer would miss a read-only medium.
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(L".") : folder;
  std::uint8_t bytes[8];
  fill_random(bytes);
  std::wstring name = L".velmoran-write-check-";
  for (auto b : bytes) name += L"0123456789abcdef"[b & 15];
  const auto probe = base / name;
  OwnedHandle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return static_cast<bool>(file);
}

}  // namespace velmoran::platform

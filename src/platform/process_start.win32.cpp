#include "platform/process_start.win32.h"

#include <algorithm>
#include <memory>

#include "platform/windows_command_line.h"

namespace velmoran::platform {
namespace {

// "NAME=value\0...\0\0", sorted by name as the system keeps environments.
std::wstring environment_block(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  std::wstring block;
  for (const auto& entry : entries) {
    block += widen(entry);
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace

Result<OwnedHandle> start_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const ProcessStart& how) {
  const std::wstring application = program.wstring();
  std::wstring command_line = widen(windows_command_line(narrow(application), args));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::unique_ptr<char[]> attribute_storage;
  HANDLE inherited[3] = {};
  std::size_t inherited_count = 0;
  if (how.streams) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = how.streams->input;
    startup.StartupInfo.hStdOutput = how.streams->output;
    startup.StartupInfo.hStdError = how.streams->error;
    for (HANDLE h : {how.streams->input, how.streams->output, how.streams->error}) {
      if (h && std::find(inherited, inherited + inherited_count, h) == inherited + inherited_count)
        inherited[inherited_count++] = h;
    }
    // Only these handles go to the program, even while another thread of this
    // process holds inheritable ones of its own.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_storage = std::make_unique<char[]>(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.get());
    if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     inherited_count * sizeof(HANDLE), nullptr, nullptr))
      return fail(windows_error_text(::GetLastError()));
  }
  std::wstring environment;
  if (how.environment) environment = environment_block(*how.environment);

  PROCESS_INFORMATION info{};
  const DWORD flags = how.creation_flags | CREATE_UNICODE_ENVIRONMENT |
                      (how.streams ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL started = ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                                        how.streams ? TRUE : FALSE, flags,
                                        how.environment ? environment.data() : nullptr, nullptr,
                                        &startup.StartupInfo, &info);
  const DWORD error = ::GetLastError();
  if (startup.lpAttributeList) ::DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started) return fail(windows_error_text(error));
  ::CloseHandle(info.hThread);
  return OwnedHandle(info.hProcess);
}

}  // namespace velmoran::platform

/*
 * Puts a downloaded update in place and ends the running program. On Linux the executable is
 * swapped on disk and start_new_version launches it, with a copy of the old one kept when there is
 * a watcher to use it. On Windows prepare_windows_installer turns the bytes into a held installer
 * file and its command line, which hand_off_windows starts. In both, preparation comes before
 * pre_exit_cleanup and end_process comes last, so an error in preparation returns to a program
 * that has not yet cleaned up.
 */
#include "updater/handoff/installer_handoff.h"

#include <cctype>

#include "platform/private_files.h"
#include "platform/watched_start.h"
#include "updater/handoff/archive.h"

namespace velmoran::updater {
namespace {

// Takes a single file or a whole folder. The error_code overload keeps file system errors from
// throwing, so a failure path can still return its own error.
void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

Result<LinuxInstall> install_linux_executable(const OfferedUpdate& update, std::string_view bytes,
                                              const std::filesystem::path& own_executable) {
  (void)update;
  if (auto format = recognise_linux_download(bytes); !format) return std::move(format).take_error();

  // A rename is atomic only within one file system, so the new executable is
  // written beside the old one, with the old one's permissions, and renamed over
  // it: the one copy on disk is the one that becomes the program.
  unsigned mode = 0755;
  // Only the nine permission bits carry over: 04755 becomes 0755, without set-user-ID. If the mode
  // cannot be read, the default 0755 stands.
  if (auto existing = platform::file_mode(own_executable)) mode = *existing & 0777;
  const auto dir = own_executable.parent_path();
  std::string staging_prefix = ".";
  staging_prefix += own_executable.filename().string();
  staging_prefix += ".update-";
  auto staged = platform::write_unique_file(dir, staging_prefix, bytes, mode);
  if (!staged) return std::move(staged).take_error();
  if (auto replaced = platform::replace_file_atomically(*staged, own_executable); !replaced) {
    std::error_code ignored;
    std::filesystem::remove(*staged, ignored);
    return std::move(replaced).take_error();
  }
  LinuxInstall result;
  result.executable = own_executable;
  return result;
}

// A watcher that starts takes over the launch, so spawn is used only when there is no watcher or
// it failed to start.
void start_new_version(const OfferedUpdate& update, const std::filesystem::path& executable,
                       std::optional<std::filesystem::path> kept, const ProcessExit& exit) {
  if (exit.start_watch) {
    StartWatchRequest request;
    request.executable = executable;
    // After this move the path lives in request.kept, which the failure path below must read.
    // start_watch receives a copy of request, so the field is still filled after the call.
    request.kept = std::move(kept);
    request.product = update.product_name;
    request.new_version = update.version;
    request.previous_version = update.current_version;
    request.program_args = update.program_args;
    if (exit.start_watch(request)) return;
    // No watcher, so no one to put the kept copy back: it goes.
    if (request.kept) remove_quietly(*request.kept);
  }
  if (exit.spawn) (void)exit.spawn(executable, update.program_args);
}

Result<void> hand_off_linux(const OfferedUpdate& update, std::string_view bytes,
                            const std::filesystem::path& own_executable, const ProcessExit& exit) {
  // The previous version stays beside the new one until the new one has shown it
  // starts; without a watcher no one would put it back.
  std::optional<std::filesystem::path> kept;
  // The copy has to be made before install_linux_executable renames over the original. A failed
  // copy is not fatal: kept stays empty and the update goes on without it.
  if (update.restart_after_install && exit.start_watch) {
    const auto path = kept_copy_path(own_executable);
    if (platform::keep_copy(own_executable, path)) kept = path;
  }
  auto installed = install_linux_executable(update, bytes, own_executable);
  if (!installed) {
    if (kept) remove_quietly(*kept);
    return std::move(installed).take_error();
  }
  if (exit.pre_exit_cleanup) exit.pre_exit_cleanup();
  if (update.restart_after_install) start_new_version(update, installed->executable, kept, exit);
  // Does not return in the program; the return below is reached only if the supplied end_process
  // comes back.
  exit.end_process(0);
  return {};
}

// Once the temporary folder exists, each error return removes it first. On success it stays, since
// the installer is started from it.
Result<PreparedWindowsInstaller> prepare_windows_installer(const OfferedUpdate& update, std::string_view bytes,
                                                           const std::optional<std::string>& system_root) {
  auto format = recognise_windows_download(bytes);
  if (!format) return std::move(format).take_error();
  auto folder = platform::make_private_temp_dir(updater_folder_prefix(update.product_name, update.version));
  if (!folder) return std::move(folder).take_error();

  PreparedWindowsInstaller prepared;
  prepared.folder = *folder;
  if (*format == DownloadFormat::ZipArchive) {
    auto files = extract_zip(bytes, *folder);
    if (!files) {
      remove_quietly(*folder);
      return std::move(files).take_error();
    }
    auto installer = first_installer_in(*files);
    if (!installer) {
      remove_quietly(*folder);
      return std::move(installer).take_error();
    }
    // The content is read again from the archive in memory, not from the extracted file, so the
    // hold is given what was downloaded. lexically_relative turns folder/x/setup.exe into
    // x/setup.exe, the form zip_entry_content takes.
    auto content = zip_entry_content(bytes, installer->lexically_relative(*folder));
    if (!content) {
      remove_quietly(*folder);
      return std::move(content).take_error();
    }
    auto held = platform::HeldFile::hold(*installer, *content);
    if (!held) {
      remove_quietly(*folder);
      return std::move(held).take_error();
    }
    prepared.held.emplace(std::move(*held));
    prepared.installer = *installer;
    std::string ext = installer->extension().string();
    for (auto& c : ext) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;  // ASCII, whatever the locale
    // first_installer_in yields only exe or msi files, so whatever is not .msi is an executable.
    // SETUP.MSI is lowered to .msi and gives MsiPackage.
    prepared.kind = ext == ".msi" ? DownloadFormat::MsiPackage : DownloadFormat::NsisInstaller;
  } else {
    prepared.kind = *format;
    const char* ext = *format == DownloadFormat::MsiPackage ? ".msi" : ".exe";
    prepared.installer = *folder / installer_file_name(update.product_name, update.version, ext);
    if (auto written = platform::write_new_file(prepared.installer, bytes, 0700); !written) {
      remove_quietly(*folder);
      return std::move(written).take_error();
    }
    auto held = platform::HeldFile::hold(prepared.installer, bytes);
    if (!held) {
      remove_quietly(*folder);
      return std::move(held).take_error();
    }
    prepared.held.emplace(std::move(*held));
  }

  InstallerRequest request;
  request.installer_path = prepared.installer.string();
  request.mode = update.install_mode;
  request.restart_after_install = update.restart_after_install;
  request.program_args = update.program_args;
  request.installer_args = update.installer_args;
  // The installer's kind decides, not the download's format: a ZIP holding an msi goes to
  // msi_launch. Only that branch uses system_root.
  prepared.launch = prepared.kind == DownloadFormat::MsiPackage ? msi_launch(request, system_root)
                                                                : nsis_launch(request);
  return prepared;
}

Result<void> hand_off_windows(const OfferedUpdate& update, std::string_view bytes,
                              const std::optional<std::string>& system_root, const ProcessExit& exit,
                              const ShellStart& start, const std::function<std::string(int)>& system_message) {
  auto prepared = prepare_windows_installer(update, bytes, system_root);
  if (!prepared) return std::move(prepared).take_error();
  if (exit.pre_exit_cleanup) exit.pre_exit_cleanup();
  // A value means failure, since start gives nullopt on success. Both branches of
  // prepare_windows_installer fill held, so it can be dereferenced, and prepared keeps the file
  // held until start has returned.
  if (auto code = start(prepared->launch, *prepared->held)) return fail(shell_start_error_text(*code, system_message));
  exit.end_process(0);
  return {};
}

}  // namespace velmoran::updater

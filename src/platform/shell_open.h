#pragma once
// The Windows shell's "open" action: how the update's installer is started, so
// that the system may ask for the administrator's consent on its way.
#include <optional>
#include <string>

#include "platform/held_file.h"

namespace velmoran::platform {

// Opens `program` with `parameters` (one command line, already quoted), shown
// normally, without waiting for it: nullopt once it has started, else the shell's
// error code (2 for a file that is not there, 31 when nothing is associated with
// it). Systems without that shell answer 31.
//
// `installer`, when given, is the file the started program reads (the installer
// itself, or the package msiexec opens): it stays held until the program runs,
// and the program gets a hold of its own, so that the file cannot change until
// that program ends, even once this process has gone.
std::optional<int> open_with_shell(const std::string& program, const std::string& parameters,
                                   const HeldFile* installer = nullptr);

}  // namespace velmoran::platform

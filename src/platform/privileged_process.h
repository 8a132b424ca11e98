#pragma once
// What a program that runs with the administrator's rights on a user's behalf
// needs of the system: nothing inherited from the user but its arguments and its
// standard streams.
#include <cstddef>
#include <string>

#include "lib/result.h"

namespace velmoran::platform {

// Drops the inherited environment, makes every new file private to its owner
// (umask 077), and keeps a closed terminal or reader from ending the process half
// way (SIGHUP, SIGINT and SIGPIPE are ignored).
void shed_inherited_state();

// Reads standard input to its end: at most `limit` bytes, else the text names the limit.
Result<std::string> read_standard_input(std::size_t limit, const std::string& limit_text);

}  // namespace velmoran::platform

#pragma once
// A response's head as its raw block of header lines reads: the status line's
// code and reason, the fields in order, the Content-Length.
#include <string_view>

#include "updater/transfer/http_client.h"

namespace velmoran::updater {

// "HTTP/1.1 200 OK\r\nName: value\r\n..." (line ends CRLF or LF; lines without a
// colon are passed over). The code is 0 when the status line gives none.
HttpHead parse_head_block(std::string_view raw);

}  // namespace velmoran::updater

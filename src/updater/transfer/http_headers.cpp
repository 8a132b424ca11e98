/*
 * Checks and searches header lists and turns status codes into text, without any shared state or
 * I/O. Request headers go through the validation before a transfer joins them into a header block,
 * since the joining itself checks nothing. Name lookups in requests and responses share one ASCII
 * comparison, so the default Accept and the response getters agree on what counts as the same
 * name. Status text comes from a fixed table first, and an answer's own reason phrase is used just
 * for codes the table lacks.
 */
#include "updater/transfer/http_client.h"

#include <algorithm>

namespace velmoran::updater {
namespace {

// Character classes of outside text are ASCII's, whatever the process locale says.
bool is_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Takes an unsigned char so that bytes from 0x80 up arrive as 128 to 255 and match nothing, rather
// than as negative values.
bool is_token_char(unsigned char c) {
  if (is_ascii_alnum(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~': return true;
    default: return false;
  }
}

}  // namespace

// The sizes are compared first because std::equal is given no end for `wanted` and would read past
// it if `name` were longer.
bool header_name_is(std::string_view name, std::string_view wanted) {
  return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Stops at the first bad header; an empty list passes.
Result<void> validate_headers(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    // The empty test is needed because all_of is true for an empty range.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); }))
      return fail(kInvalidHeaderNameText);
    if (!std::all_of(value.begin(), value.end(), [](char c) {
          unsigned char u = static_cast<unsigned char>(c);
          // Shuts out CR and LF, which would end the header line early and begin another in the
          // block sent. An empty value passes.
          return u == '\t' || (u >= 0x20 && u < 0x7f);
        }))
      return fail(kInvalidHeaderValueText);
  }
  return {};
}

// Works on its own copy of the list. An Accept already there wins, whatever its case or value;
// otherwise the default goes last.
HeaderList with_default_accept(HeaderList headers, const std::string& accept) {
  bool has = std::any_of(headers.begin(), headers.end(), [](const auto& h) { return header_name_is(h.first, "Accept"); });
  if (!has) headers.emplace_back("Accept", accept);
  return headers;
}

// With repeated fields the first one's value is returned, as a copy.
std::optional<std::string> header_value(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (header_name_is(key, name)) return value;
  // Distinct from a header sent with an empty value, which gives an empty string.
  return std::nullopt;
}

std::string status_text(long status) {
  // The overload for HttpHead recognises an unlisted code by the "<unknown" in this text, so the
  // two must change together.
  const char* reason = "<unknown status code>";
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 203: reason = "Non Authoritative Information"; break;
    case 204: reason = "No Content"; break;
    case 205: reason = "Reset Content"; break;
    case 206: reason = "Partial Content"; break;
    case 300: reason = "Multiple Choices"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 402: reason = "Payment Required"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 407: reason = "Proxy Authentication Required"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 411: reason = "Length Required"; break;
    case 412: reason = "Precondition Failed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 418: reason = "I'm a teapot"; break;
    case 429: reason = "Too Many Requests"; break;
    case 451: reason = "Unavailable For Legal Reasons"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    default: break;
  }
  return std::to_string(status) + " " + reason;
}

// For example, 404 gives "404 Not Found" whatever the server wrote, while 299 with the reason
// "Fine" gives "299 Fine", and "299" with none.
std::string status_text(const HttpHead& head) {
  std::string standard = status_text(head.status);
  if (standard.find("<unknown") == std::string::npos) return standard;
  std::string own;
  for (char c : head.reason) {
    // Counts the characters kept, not those read, so dropped bytes do not use up the limit.
    if (own.size() >= 64) break;
    // Holds whether char is signed or not: a byte from 0x80 up is either negative or above the
    // range.
    if (c >= 0x20 && c < 0x7f) own += c;
  }
  return own.empty() ? std::to_string(head.status) : std::to_string(head.status) + " " + own;
}

std::optional<std::string> HttpHead::header(std::string_view name) const { return header_value(headers, name); }

}  // namespace velmoran::updater

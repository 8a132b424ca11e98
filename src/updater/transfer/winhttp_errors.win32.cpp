/*
 * Translates Windows transfer errors into messages and sorts them into kinds. winhttp_error_number
 * folds socket errors into WinHTTP's codes, and the other three public functions go through it, so
 * a raw socket error and its WinHTTP counterpart are treated alike. Certificate messages also draw
 * on the flags in WinHttpFailure, because the error code alone may not tell the reason.
 */
#include "updater/transfer/winhttp_errors.win32.h"

#include <winhttp.h>
#include <winsock2.h>

#include "updater/transfer/http_client.h"

namespace velmoran::updater {
namespace {

// Why a certificate was refused, from the secure-failure notice's flags.
std::string certificate_reason(DWORD flags) {
  // Several flags can be set at once, and the first match in this order is the one reported: an
  // unknown authority together with a bad date reads as the unknown authority.
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) return "it is not issued by an authority this system trusts";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) return "it is made out to another host name";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) return "it has expired or is not valid yet";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) return "it was revoked";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) return "whether it was revoked could not be checked";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE) return "it is not meant for a server";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT) return "it is not a valid certificate";
  // Empty means that no known flag was set; certificate_text then uses its fallback.
  return "";
}

std::string certificate_text(const WinHttpFailure& f, const char* fallback) {
  std::string reason = certificate_reason(f.certificate_flags);
  return "the update server's certificate was refused (" + f.host + "): " + (reason.empty() ? fallback : reason);
}

}  // namespace

// Codes not listed pass through unchanged, so a WinHTTP code can be given here as well, and
// applying this twice changes nothing.
DWORD winhttp_error_number(DWORD error) {
  switch (error) {
    case WSAETIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
    case WSAECONNREFUSED: case WSAENETUNREACH: case WSAEHOSTUNREACH: return ERROR_WINHTTP_CANNOT_CONNECT;
    case WSAECONNRESET: case WSAECONNABORTED: case WSAENETRESET: return ERROR_WINHTTP_CONNECTION_ERROR;
    case WSAHOST_NOT_FOUND: case WSANO_DATA: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    default: return error;
  }
}

std::string winhttp_error_text(const WinHttpFailure& f) {
  const std::string at = " (" + f.host + ")";
  // Switches on the folded code: WSAECONNRESET, for example, takes the
  // ERROR_WINHTTP_CONNECTION_ERROR branch.
  switch (winhttp_error_number(f.error)) {
    case ERROR_WINHTTP_TIMEOUT: return "the connection to the update server timed out" + at;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the update server's name could not be resolved" + at;
    case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the update server" + at;
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the update server was reset or closed" + at;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the update server's answer is not valid HTTP" + at;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      // The channel flag by itself tells nothing about the certificate, so it is masked off. With
      // another flag set the certificate is named as the cause; otherwise the broader text below
      // leaves both causes open.
      if (f.certificate_flags & ~WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR)
        return certificate_text(f, "");
      return "the secure connection to the update server failed" + at +
             ": its certificate is not trusted here, or no TLS version and cipher suite are common to both";
    case ERROR_WINHTTP_SECURE_FAILURE:
      // This code covers any certificate problem, so the reason comes from the flags, and the
      // fallback serves when they give none.
      return certificate_text(f, "it is not trusted here");
    // From here to ERROR_WINHTTP_SECURE_INVALID_CERT the code itself names the reason. Each case
    // replaces the flags with the one that matches, so certificate_reason finds its text whatever
    // flags came with the failure, and the empty fallback is not reached.
    case ERROR_WINHTTP_SECURE_INVALID_CA: return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, f.host}, "");
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, f.host}, "");
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, f.host}, "");
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, f.host}, "");
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, f.host}, "");
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, f.host}, "");
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return certificate_text({f.error, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, f.host}, "");
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return "the update server asks for a client certificate" + at;
    case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: return kTooManyHeadersText;
    case ERROR_WINHTTP_INVALID_URL: return "the address is not a valid URL" + at;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the address's scheme is not one the transfer speaks" + at;
    // The three proxy set-up messages leave out the host, since the failure lies in finding a
    // proxy and not with the update server.
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT: return "the proxy auto-configuration script does not run";
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT: return "the proxy auto-configuration script could not be fetched";
    case ERROR_WINHTTP_AUTODETECTION_FAILED: return "no proxy auto-configuration was found on this network";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "the transfer was cancelled";
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return "out of memory";
    // Each code that winhttp_error_number can substitute has a case above, so f.error here is the
    // very number that was switched on.
    default: return "the transfer failed" + at + ": WinHTTP error " + std::to_string(f.error);
  }
}

// Certificate refusals count as passing, along with network failures. A new error code is not
// passing until it is listed here.
bool winhttp_error_is_passing(DWORD error) {
  switch (winhttp_error_number(error)) {
    case ERROR_WINHTTP_TIMEOUT: case ERROR_WINHTTP_NAME_NOT_RESOLVED: case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR: case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: case ERROR_WINHTTP_SECURE_FAILURE: case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: case ERROR_WINHTTP_SECURE_INVALID_CERT:
    // Failing to find or fetch a proxy script is passing; a script that was fetched but does not
    // run, ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, is not.
    case ERROR_WINHTTP_AUTODETECTION_FAILED: case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
      return true;
    default:
      return false;
  }
}

// Narrower than winhttp_error_is_passing: both codes accepted here are passing too, but a time-out
// or an unresolved name is passing without being an interruption.
bool winhttp_error_is_interruption(DWORD error) {
  // Folding first lets two comparisons cover the socket errors as well, such as WSAECONNREFUSED
  // and WSAECONNABORTED.
  error = winhttp_error_number(error);
  return error == ERROR_WINHTTP_CANNOT_CONNECT || error == ERROR_WINHTTP_CONNECTION_ERROR;
}

}  // namespace velmoran::updater

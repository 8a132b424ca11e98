/*
 * Decides the MIME type of a file from its leading bytes, then from the text after its path's last
 * dot. The signature lookup compares exact byte patterns first and tries the looser HTML guess
 * last; its empty result hands the decision to the extension lookup, which always yields a type.
 * Returned views point at string literals, so they outlive both the bytes and the path.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace velmoran::assets {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix, size_t offset = 0) {
  return bytes.size() >= offset + prefix.size() && bytes.substr(offset, prefix.size()) == prefix;
}

// `prefix` must already be in lower case, since only `text` is folded.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];  // ASCII only, whatever the locale
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// An HTML document: after leading white space, one of the usual opening tags.
bool looks_like_html(std::string_view bytes) {
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const size_t start = bytes.find_first_not_of(" \t\r\n\f");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  static constexpr std::array kOpenings = {"<!doctype html", "<html", "<head", "<body", "<script",
                                           "<iframe", "<h1", "<div", "<font", "<table", "<a",
                                           "<style", "<title", "<b", "<br", "<p", "<!--"};
  for (std::string_view opening : kOpenings) {
    if (!starts_with_nocase(bytes, opening)) continue;
    if (opening == "<!--") return true;
    // The tag name must end here: "<br>" fails the "<b" entry because 'r' follows, then matches
    // "<br". Input that stops right after the name gives '\0' and does not count.
    const char after = bytes.size() > opening.size() ? bytes[opening.size()] : '\0';
    if (after == ' ' || after == '>') return true;
  }
  return false;
}

}  // namespace

std::string_view type_from_signature(std::string_view bytes) {
  static constexpr std::string_view kTrueTypeOutlines("\x00\x01\x00\x00", 4);
  // A WOFF header holds the font's flavour in bytes 4 to 7, so a file wrapping other outlines,
  // such as "OTTO", is not matched here.
  if ((starts_with_bytes(bytes, "wOFF") || starts_with_bytes(bytes, "wOF2")) &&
      starts_with_bytes(bytes, kTrueTypeOutlines, 4))
    return "application/font-woff";
  // Signatures with zero bytes carry an explicit length, as a plain literal would be cut at its
  // first zero.
  static const std::pair<std::string_view, std::string_view> kSignatures[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"%PDF-", "application/pdf"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
      {std::string_view("\x00\x61\x73\x6D", 4), "application/wasm"},
      {"PK\x03\x04", "application/zip"},
      {"\x1F\x8B\x08", "application/gzip"},
      {"OTTO", "font/otf"},
      {std::string_view("\x00\x01\x00\x00\x00", 5), "font/ttf"},
  };
  for (const auto& [signature, type] : kSignatures)
    if (starts_with_bytes(bytes, signature)) return type;
  // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are not compared.
  if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) return "image/webp";
  if (starts_with_bytes(bytes, "ftyp", 4)) return "video/mp4";
  if (looks_like_html(bytes)) return "text/html";
  return "";
}

std::string_view type_from_extension(std::string_view path) {
  const size_t dot = path.rfind('.');
  // Matching is case-sensitive: "a.CSS" falls to the default, while the dotless path "css" counts
  // as its own extension.
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static const std::pair<std::string_view, std::string_view> kExtensions[] = {
      {"css", "text/css"},         {"less", "text/css"},
      {"sass", "text/css"},        {"styl", "text/css"},
      {"csv", "text/csv"},         {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},        {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},  {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const auto& [name, type] : kExtensions)
    if (extension == name) return type;
  return "text/html";
}

std::string_view content_type(std::string_view bytes, std::string_view path) {
  // An SVG is text that may open with "<!--", which the signature lookup would report as HTML.
  const bool svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
  if (!svg) {
    const std::string_view sniffed = type_from_signature(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return type_from_extension(path);
}

}  // namespace velmoran::assets

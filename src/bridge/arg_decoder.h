#pragma once
// Turns one JSON argument value into a C++ value, or says why it cannot: the
// reason ends the call's "invalid args" text. A component may specialise
// `ArgDecoder` for a type of its own.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/json.h"
#include "lib/json_describe.h"
#include "lib/result.h"

namespace velmoran::bridge {

// "invalid type: string \"x\", expected a boolean" and the like.
Error type_mismatch(const Json& value, std::string_view expected);
Error value_mismatch(const Json& value, std::string_view expected);

template <class T>
struct ArgDecoder;  // no decoder for this type

template <>
struct ArgDecoder<Json> {
  static Result<Json> decode(const Json& value) { return value; }
};
template <>
struct ArgDecoder<bool> {
  static Result<bool> decode(const Json& value);
};
template <>
struct ArgDecoder<std::string> {
  static Result<std::string> decode(const Json& value);
};
template <>
struct ArgDecoder<std::uint32_t> {
  static Result<std::uint32_t> decode(const Json& value);
};
template <>
struct ArgDecoder<std::int32_t> {
  static Result<std::int32_t> decode(const Json& value);
};
template <>
struct ArgDecoder<std::uint64_t> {
  static Result<std::uint64_t> decode(const Json& value);
};
template <>
struct ArgDecoder<std::int64_t> {
  static Result<std::int64_t> decode(const Json& value);
};
template <>
struct ArgDecoder<double> {
  static Result<double> decode(const Json& value);
};
// A list of [name, value] text pairs (request headers).
template <>
struct ArgDecoder<std::vector<std::pair<std::string, std::string>>> {
  static Result<std::vector<std::pair<std::string, std::string>>> decode(const Json& value);
};
template <>
struct ArgDecoder<std::vector<std::string>> {
  static Result<std::vector<std::string>> decode(const Json& value);
};

}  // namespace velmoran::bridge

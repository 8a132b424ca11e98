/*
 * Checks a JSON value's kind before converting it, so that a wrong argument becomes an error text
 * instead of an exception from the JSON library. The integer decoders share one template that also
 * checks the range; the list decoders stop at the first bad element and return no partial list. A
 * wrong kind gives "invalid type", a whole number out of range "invalid value".
 */
#include "bridge/arg_decoder.h"

#include <cmath>
#include <limits>

namespace velmoran::bridge {

Error type_mismatch(const Json& value, std::string_view expected) {
  return fail("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

Error value_mismatch(const Json& value, std::string_view expected) {
  return fail("invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
}

namespace {

// Whole numbers only; a float with no fractional part is still a float here, as
// the page writes integers without a decimal point.
template <class T>
Result<T> decode_integer(const Json& value, std::string_view expected) {
  // Must be tested before is_number_integer, which is also true for unsigned values: 2^63 read as
  // int64 would turn negative. For u32, 4294967295 passes and 4294967296 is refused.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return value_mismatch(value, expected);
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // Negatives go first, because the cast below would turn -1 into 2^64-1, which fits a u64.
      if (n < 0) return value_mismatch(value, expected);
      if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return value_mismatch(value, expected);
    } else {
      if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return value_mismatch(value, expected);
    }
    return static_cast<T>(n);
  }
  // Reached by 3.0 as well as by null, texts and lists.
  return type_mismatch(value, expected);
}

}  // namespace

Result<bool> ArgDecoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return type_mismatch(value, "a boolean");
  return value.get<bool>();
}

Result<std::string> ArgDecoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return type_mismatch(value, "a string");
  return value.get<std::string>();
}

Result<std::uint32_t> ArgDecoder<std::uint32_t>::decode(const Json& value) {
  return decode_integer<std::uint32_t>(value, "u32");
}
Result<std::int32_t> ArgDecoder<std::int32_t>::decode(const Json& value) {
  return decode_integer<std::int32_t>(value, "i32");
}
Result<std::uint64_t> ArgDecoder<std::uint64_t>::decode(const Json& value) {
  return decode_integer<std::uint64_t>(value, "u64");
}
Result<std::int64_t> ArgDecoder<std::int64_t>::decode(const Json& value) {
  return decode_integer<std::int64_t>(value, "i64");
}

Result<double> ArgDecoder<double>::decode(const Json& value) {
  // Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
  if (!value.is_number()) return type_mismatch(value, "a number");
  return value.get<double>();
}

Result<std::vector<std::pair<std::string, std::string>>>
ArgDecoder<std::vector<std::pair<std::string, std::string>>>::decode(const Json& value) {
  constexpr std::string_view expected = "a list of [name, value] text pairs";
  // Iterating a JSON object would visit its values, so anything but an array is refused first.
  if (!value.is_array()) return type_mismatch(value, expected);
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(value.size());
  for (const Json& pair : value) {
    // The size is checked before indexing, since reading past the end of a const JSON array is
    // undefined. The error describes the faulty pair, not the whole list.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return type_mismatch(pair, expected);
    pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return pairs;
}

Result<std::vector<std::string>> ArgDecoder<std::vector<std::string>>::decode(const Json& value) {
  if (!value.is_array()) return type_mismatch(value, "a list of texts");
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const Json& item : value) {
    // One null or number among the texts fails the whole argument.
    if (!item.is_string()) return type_mismatch(item, "a string");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace velmoran::bridge

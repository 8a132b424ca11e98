#pragma once
// Errors are values: a Result carries either the value or the exact text the user
// (or the page) is shown. Nothing in the host throws across the bridge.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmoran {

struct Error {
  std::string text;
  // A failure that may pass by itself (no network yet, a busy server), so that
  // asking again later can succeed; false for one that asking again cannot mend.
  bool passing = false;
  // How long the other side asked to be left alone, when it said.
  std::optional<std::uint64_t> retry_after_seconds;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.text; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

inline Error fail(std::string text) { return Error{std::move(text), false, std::nullopt}; }
inline Error passing_failure(std::string text, std::optional<std::uint64_t> retry_after_seconds = std::nullopt) {
  return Error{std::move(text), true, retry_after_seconds};
}

}  // namespace velmoran

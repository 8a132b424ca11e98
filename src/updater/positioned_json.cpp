#include "updater/positioned_json.h"

#include <iterator>

namespace velmoran::updater {
namespace {

using Json = nlohmann::ordered_json;

// Counts the characters that the JSON reader has taken, so every event knows how
// far into the text it happened.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (consumed_) ++*consumed_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

class Builder : public nlohmann::json_sax<Json> {
 public:
  Builder(PositionedJson& out, const std::size_t& consumed, std::size_t depth)
      : out_(out), consumed_(consumed), depth_(depth) {}

  bool null() override { return put(Json(nullptr), consumed_); }
  bool boolean(bool v) override { return put(Json(v), consumed_); }
  bool number_integer(number_integer_t v) override { return put(Json(v), number_end()); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v), number_end()); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v), number_end()); }
  bool string(string_t& v) override { return put(Json(std::move(v)), consumed_); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v)), consumed_); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& key) override {
    Frame& top = frames_.back();
    top.next_key = key;
    if (tracked(frames_.size() - 1)) out_.objects[top.path].keys.emplace_back(key, consumed_);
    top.slot = &(*top.value)[key];
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string message = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." reads
    // better without the library's own tag.
    if (auto tag_end = message.find("] "); message.rfind("[json.exception", 0) == 0 && tag_end != std::string::npos)
      message.erase(0, tag_end + 2);
    error_ = message;
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    std::string path;
    std::string next_key;
    Json* slot = nullptr;  // where the next member of an object goes
  };

  bool tracked(std::size_t level) const { return level <= depth_; }

  // The reader looks one character past a number before it knows the number ended.
  std::size_t number_end() const {
    std::size_t end = consumed_;
    if (end > 0 && end <= out_.text.size()) {
      char last = out_.text[end - 1];
      bool part = (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' || last == '+' ||
                  last == '-';
      if (!part) --end;
    }
    return end;
  }

  // Where the next value goes, and its path.
  std::pair<Json*, std::string> next_slot() {
    if (frames_.empty()) return {&out_.document, ""};
    Frame& top = frames_.back();
    if (top.value->is_array()) {
      std::string path = child_path(top.path, std::to_string(top.value->size()));
      top.value->push_back(nullptr);
      return {&top.value->back(), path};
    }
    return {top.slot, child_path(top.path, top.next_key)};
  }

  bool put(Json value, std::size_t end) {
    auto [slot, path] = next_slot();
    *slot = std::move(value);
    if (tracked(frames_.size())) out_.value_end[path] = end;
    return true;
  }

  bool open(Json empty) {
    auto [slot, path] = next_slot();
    *slot = std::move(empty);
    if (tracked(frames_.size()) && slot->is_object()) out_.objects[path];
    frames_.push_back(Frame{slot, std::move(path), {}, nullptr});
    return true;
  }

  bool close() {
    std::string path = std::move(frames_.back().path);
    frames_.pop_back();
    if (tracked(frames_.size())) out_.value_end[path] = consumed_;
    return true;
  }

  PositionedJson& out_;
  const std::size_t& consumed_;
  std::size_t depth_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

std::string child_path(const std::string& path, std::string_view key) {
  std::string out = path + "/";
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string PositionedJson::where(std::size_t offset) const {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string PositionedJson::where_value(const std::string& path) const {
  auto it = value_end.find(path);
  return where(it == value_end.end() ? text.size() : it->second);
}

Result<PositionedJson> read_positioned_json(std::string_view text, std::size_t depth) {
  PositionedJson out;
  out.text.assign(text);
  std::size_t consumed = 0;
  Builder builder(out, consumed, depth);
  const char* begin = out.text.data();
  CountingIterator first(begin, &consumed), last(begin + out.text.size(), nullptr);
  bool ok = Json::sax_parse(first, last, &builder);
  if (!ok) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  return out;
}

}  // namespace velmoran::updater

/*
 * Reads JSON text into a document in one pass, keeping just the parts that the caller's `keep`
 * function accepts. The library's parser sends events to Builder, which holds a stack of open
 * containers and writes a kept value straight into its place in the result; a dropped container is
 * passed over by counting levels. The iterator counts the bytes taken, and Builder reads that
 * shared count to note where keys and values end. An event that returns false stops the parse,
 * with the reason left in error_.
 */
#include "lib/json_reader.h"

#include <iterator>
#include <memory>

namespace velmoran {
namespace {

using Json = nlohmann::ordered_json;
using Members = Json::object_t::Container;

// Counts the characters that the syntax reader has taken, so every event knows
// how far into the text it happened.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // Copies made by the parser share one counter through the pointer; the end iterator is given
  // none.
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

// Up to this many members an object is searched member by member; past it, through
// an index of key hashes, so that wide objects stay linear.
constexpr std::size_t kIndexFrom = 8;

class Builder : public nlohmann::json_sax<Json> {
 public:
  Builder(std::string_view text, const JsonReading& reading, JsonRead& out, const std::size_t& consumed)
      : text_(text), reading_(reading), out_(out), consumed_(consumed) {}

  bool null() override { return put(Json(nullptr), consumed_); }
  bool boolean(bool v) override { return put(Json(v), consumed_); }
  bool number_integer(number_integer_t v) override { return put(Json(v), number_end()); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v), number_end()); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v), number_end()); }
  bool string(string_t& v) override { return put(Json(std::move(v)), consumed_); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v)), consumed_); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (skipping_) return true;
    Frame& top = frames_.back();
    // Cleared first, so that the value after a dropped key finds no place and is dropped too.
    top.next = Next{};
    // Noted before the key is classified, so dropped keys are listed as well; the offset is just
    // past the closing quote.
    if (reading_.positions_of == top.klass) out_.keys.emplace_back(key, consumed_);
    auto klass = classify(top.klass, std::string_view(key));
    if (!klass) return true;
    top.next = Next{true, &member(top, std::move(key)), *klass};
    return true;
  }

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
  // Where the next value of a container goes, and its class; `kept` false drops it.
  struct Next {
    bool kept = false;
    Json* slot = nullptr;
    JsonClass klass = 0;
  };
  // `value` points into the parent container, or to the document itself for the outermost frame.
  // The parent gains no member or element while this frame is open, so its storage does not move
  // under the pointer.
  struct Frame {
    Json* value;
    JsonClass klass;
    Next next;  // for objects: set by each key
    std::unique_ptr<std::unordered_multimap<std::size_t, std::size_t>> index;  // key hash -> member
  };

  std::optional<JsonClass> classify(JsonClass container, std::optional<std::string_view> key) const {
    // Without a `keep` function everything is kept, in class 0.
    if (!reading_.keep) return JsonClass{0};
    return reading_.keep(container, key);
  }

  // The member `key` of the object being built: its first place, emptied when the
  // key repeats.
  Json& member(Frame& frame, std::string key) {
    Members& members = frame.value->get_ref<Json::object_t&>();
    const std::size_t hash = std::hash<std::string_view>{}(key);
    // The ninth different key builds the index from the eight before it. The index stores
    // positions, not pointers, because `members` is appended to and may reallocate.
    if (!frame.index && members.size() >= kIndexFrom) {
      frame.index = std::make_unique<std::unordered_multimap<std::size_t, std::size_t>>();
      frame.index->reserve(members.size() * 2);
      for (std::size_t i = 0; i < members.size(); ++i)
        frame.index->emplace(std::hash<std::string_view>{}(members[i].first), i);
    }
    if (frame.index) {
      auto [first, last] = frame.index->equal_range(hash);
      for (auto it = first; it != last; ++it) {
        // Different keys can share a hash, so the text decides.
        if (members[it->second].first != key) continue;
        out_.repeated_keys_in.insert(&members);
        return members[it->second].second = Json();
      }
      frame.index->emplace(hash, members.size());
    } else {
      for (auto& [name, value] : members) {
        if (name != key) continue;
        out_.repeated_keys_in.insert(&members);
        // {"a":1,"b":2,"a":3} ends with "a" still first, now holding 3, and then "b" with 2.
        return value = Json();
      }
    }
    members.emplace_back(std::move(key), nullptr);
    return members.back().second;
  }

  // The reader looks one character past a number before it knows the number ended.
  std::size_t number_end() const {
    // In "12," the count is 3 when the number is reported; the comma is no part of it, so the end
    // is 2. At the end of the text nothing more was taken, and the last digit stays counted.
    std::size_t end = consumed_;
    if (end > 0 && end <= text_.size()) {
      char last = text_[end - 1];
      bool part = (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' || last == '+' ||
                  last == '-';
      if (!part) --end;
    }
    return end;
  }

  // Where the next value goes, taken from its container.
  Next next_slot() {
    if (frames_.empty()) return Next{true, &out_.document, 0};
    Frame& top = frames_.back();
    // Takes the key's place and clears it, so that one key serves one value.
    if (!top.value->is_array()) return std::exchange(top.next, Next{});
    auto klass = classify(top.klass, std::nullopt);
    // A dropped element leaves no gap: [1,2,3] without the 2 becomes [1,3].
    if (!klass) return Next{};
    top.value->push_back(nullptr);
    return Next{true, &top.value->back(), *klass};
  }

  void mark_end(JsonClass klass, std::size_t end) {
    if (reading_.positions_of == klass) out_.value_end = end;
  }

  bool put(Json value, std::size_t end) {
    if (skipping_) return true;
    Next next = next_slot();
    if (!next.kept) return true;
    *next.slot = std::move(value);
    mark_end(next.klass, end);
    return true;
  }

  bool open(Json empty) {
    // Dropped containers count toward the limit too, so this test comes before the skipping.
    if (++depth_ > reading_.depth_limit) {
      error_ = reading_.subject + " nests deeper than " + std::to_string(reading_.depth_limit) + " levels" +
               json_text_position(text_, consumed_);
      return false;
    }
    if (skipping_) {
      ++skipping_;
      return true;
    }
    Next next = next_slot();
    if (!next.kept) {
      // For a dropped [[1]] the count goes 1, 2, 1, 0, and from 0 on values are placed again.
      skipping_ = 1;
      return true;
    }
    *next.slot = std::move(empty);
    frames_.push_back(Frame{next.slot, next.klass, {}, nullptr});
    return true;
  }

  bool close() {
    --depth_;
    if (skipping_) {
      --skipping_;
      return true;
    }
    // The closing bracket has just been taken, so the recorded end lies right after it.
    mark_end(frames_.back().klass, consumed_);
    frames_.pop_back();
    return true;
  }

  std::string_view text_;
  const JsonReading& reading_;
  JsonRead& out_;
  const std::size_t& consumed_;
  std::vector<Frame> frames_;  // the kept containers being built, at most the depth limit
  std::size_t depth_ = 0;
  std::size_t skipping_ = 0;  // levels into a container that is being dropped
  std::string error_;
};

}  // namespace

std::string json_text_position(std::string_view text, std::size_t offset) {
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

Result<JsonRead> read_json(std::string_view text, const JsonReading& reading) {
  JsonRead out;
  std::size_t consumed = 0;
  Builder builder(text, reading, out, consumed);
  const char* begin = text.data();
  CountingIterator first(begin, &consumed), last(begin + text.size(), nullptr);
  // sax_parse is strict by default, so anything but white space after the document's value is an
  // error.
  bool ok = Json::sax_parse(first, last, &builder);
  if (!ok) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  return out;
}

}  // namespace velmoran

#include "updater/manifest/update_manifest.h"

#include <algorithm>
#include <set>
#include <vector>

#include "lib/json_describe.h"
#include "updater/manifest/positioned_json.h"
#include "updater/transfer/url.h"

namespace velmoran::updater {
namespace {

using Json = nlohmann::ordered_json;

// Reads one object of the document: its known fields (with their aliases), each
// at most once, in document order.
class ObjectReader {
 public:
  // Holds references to `json` and `object`, so both must outlive the reader and stay unmoved.
  // Binding a value that is not an object is fine, which lets callers build the reader first and
  // use mismatch() for the type error.
  ObjectReader(const PositionedJson& json, JsonPath path, const Json& object)
      : json_(json), path_(std::move(path)), object_(object) {}

  // The canonical field name that `key` stands for, or empty when unknown.
  using Aliases = std::map<std::string, std::string, std::less<>>;

  // Call this only once object_ is known to be an object, since get_ref throws on another type.
  // The repeat lookup goes by the object's address, so object_ must be the one inside the document
  // and not a copy. The first loop finds out whether something is doubled, the second which key
  // comes second in the document.
  Result<void> check_duplicates(const Aliases& fields) {
    // Cheap first: a key the reader saw twice, or a field under two of its names.
    bool doubled = json_.repeated_keys_in.count(&object_.get_ref<const Json::object_t&>()) > 0;
    std::vector<std::string_view> present;  // a handful of fields: no set needed
    for (const auto& [key, field] : fields) {
      if (!object_.contains(key)) continue;
      // Two keys with the same canonical field count as doubled: with both "version" and "name" at
      // the root, the second hit finds "version" already present.
      if (std::find(present.begin(), present.end(), field) != present.end()) doubled = true;
      present.push_back(field);
    }
    if (!doubled) return {};
    std::set<std::string> seen;
    for (const auto& [key, end] : json_.keys_of(path_)) {
      auto field = fields.find(key);
      // Keys outside `fields` are passed over, so a repeat among them alone ends in success.
      if (field == fields.end()) continue;
      if (!seen.insert(field->second).second)
        return fail("duplicate field `" + field->second + "`" + json_.where(end));
    }
    return {};
  }

  // The value of a field under its name or an alias, or nullptr.
  const Json* find(std::initializer_list<const char*> names) const {
    // Names are tried in the order given, not in document order. The pointer refers into the
    // document and lasts no longer than it does.
    for (const char* name : names)
      if (auto it = object_.find(name); it != object_.end()) return &*it;
    return nullptr;
  }
  // Walks the names in the same order as find(), so the path belongs to the value find() returned.
  // With none present it falls back to the object's own path.
  JsonPath path_of(std::initializer_list<const char*> names) const {
    for (const char* name : names)
      if (object_.contains(name)) return child_path(path_, name);
    return path_;
  }

  // An absent field has no position of its own, so the error is placed by the enclosing object's
  // path.
  Error missing(const char* field) const {
    return fail(std::string("missing field `") + field + "`" + json_.where_value(path_));
  }
  Error mismatch(const Json& value, const JsonPath& path, const char* expected) const {
    return fail("invalid type: " + describe_json_value(value) + ", expected " + expected + json_.where_value(path));
  }

  // A null is a type error here, unlike in optional_text(). The first name is the one a
  // missing-field error shows, so the canonical name must lead the list.
  Result<std::string> required_text(std::initializer_list<const char*> names) const {
    const Json* value = find(names);
    if (!value) return missing(*names.begin());
    if (!value->is_string()) return mismatch(*value, path_of(names), "a string");
    return value->get<std::string>();
  }
  // An absent field and a null both give an empty optional, while "" gives a present, empty
  // string.
  Result<std::optional<std::string>> optional_text(const char* name) const {
    const Json* value = find({name});
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return mismatch(*value, path_of({name}), "a string");
    return std::optional<std::string>(value->get<std::string>());
  }

  const PositionedJson& json_;
  JsonPath path_;
  const Json& object_;
};

// Parsing serves as a check; the text is returned as it was received. The error path is looked up
// as "url" in the reader's object, so this fits both the root and a platform entry.
Result<std::string> absolute_url(const ObjectReader& reader, const std::string& text) {
  auto url = parse_url(text);
  if (!url) return fail("invalid value: string \"" + text + "\", expected an absolute URL (" + url.error() + ")" +
                        reader.json_.where_value(reader.path_of({"url"})));
  return text;
}

Result<PlatformEntry> read_entry(const PositionedJson& json, JsonPath path, const Json& value) {
  ObjectReader reader(json, std::move(path), value);
  if (!value.is_object()) return reader.mismatch(value, reader.path_, "a platform entry object");
  static const ObjectReader::Aliases kEntryFields = {{"url", "url"}, {"signature", "signature"}};
  if (auto dup = reader.check_duplicates(kEntryFields); !dup)
    return std::move(dup).take_error();
  auto url = reader.required_text({"url"});
  if (!url) return std::move(url).take_error();
  auto checked = absolute_url(reader, *url);
  if (!checked) return std::move(checked).take_error();
  auto signature = reader.required_text({"signature"});
  if (!signature) return std::move(signature).take_error();
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

// The manifest reads the root's own fields and each platform entry's `url` and
// `signature`; nothing else of the document is built.
const std::set<std::string_view> kRootFields = {"version", "name", "notes", "pub_date", "platforms", "url", "signature"};

// What a kept value is, decided once when it opens.
enum ManifestPart : JsonClass { kRoot, kRootField, kPlatforms, kEntry, kEntryField };

std::optional<JsonClass> manifest_keeps(const std::vector<std::string>* platform_keys, JsonClass container,
                                        std::optional<std::string_view> key) {
  if (!key) return std::nullopt;  // nothing the manifest reads lies inside an array
  switch (container) {
    case kRoot:
      if (!kRootFields.count(*key)) return std::nullopt;
      return *key == "platforms" ? kPlatforms : kRootField;
    case kPlatforms:
      // A couple of keys: a look at each is cheaper than any index.
      if (platform_keys && std::find(platform_keys->begin(), platform_keys->end(), *key) == platform_keys->end())
        return std::nullopt;
      return kEntry;
    case kEntry:
      if (*key == "url" || *key == "signature") return kEntryField;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Cuts the notes at the limit, on a character's first byte, and says so.
void shorten_notes(std::string& notes) {
  std::size_t end = kNotesLimitBytes;
  while (end > 0 && (static_cast<unsigned char>(notes[end]) & 0xC0) == 0x80) --end;
  notes.resize(end);
  notes += "\xE2\x80\xA6";  // …
}

}  // namespace

Result<UpdateManifest> read_update_manifest(std::string_view body, const std::vector<std::string>* platform_keys) {
  auto keep = [platform_keys](JsonClass container, std::optional<std::string_view> key) {
    return manifest_keeps(platform_keys, container, key);
  };
  auto parsed = read_positioned_json(std::string(body), keep, "the update manifest");
  if (!parsed) return std::move(parsed).take_error();
  PositionedJson& json = *parsed;
  const Json& doc = json.document;
  ObjectReader root(json, {}, doc);
  if (!doc.is_object()) return root.mismatch(doc, {}, "an update manifest object");
  if (auto dup = root.check_duplicates({{"version", "version"},
                                        {"name", "version"},
                                        {"notes", "notes"},
                                        {"pub_date", "pub_date"},
                                        {"platforms", "platforms"},
                                        {"url", "url"},
                                        {"signature", "signature"}});
      !dup)
    return std::move(dup).take_error();

  UpdateManifest manifest;
  auto version_text = root.required_text({"version", "name"});
  if (!version_text) return std::move(version_text).take_error();
  auto version = parse_version(drop_leading_v(*version_text));
  if (!version) return std::move(version).take_error();
  manifest.version = std::move(*version);

  auto notes = root.optional_text("notes");
  if (!notes) return std::move(notes).take_error();
  manifest.notes = std::move(*notes);
  if (manifest.notes && manifest.notes->size() > kNotesLimitBytes) {
    shorten_notes(*manifest.notes);
    parsed->document["notes"] = *manifest.notes;
  }

  auto date_text = root.optional_text("pub_date");
  if (!date_text) return std::move(date_text).take_error();
  if (*date_text) {
    auto date = parse_rfc3339(**date_text);
    if (!date) return fail("invalid value for `pub_date`: " + date.error());
    manifest.pub_date = *date;
  }

  const Json* platforms = root.find({"platforms"});
  if (platforms && !platforms->is_null()) {
    if (!platforms->is_object()) return root.mismatch(*platforms, {"platforms"}, "a map of platform entries");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_entry(json, {"platforms", key}, value);
      if (!entry) return std::move(entry).take_error();
      entries[key] = std::move(*entry);
    }
    manifest.platforms = std::move(entries);
  } else {
    const Json* url = root.find({"url"});
    if (!url || url->is_null()) return fail("the `url` field was not set on the updater response");
    if (!url->is_string()) return root.mismatch(*url, {"url"}, "a string");
    auto checked = absolute_url(root, url->get<std::string>());
    if (!checked) return std::move(checked).take_error();
    const Json* signature = root.find({"signature"});
    if (!signature || signature->is_null())
      return fail("the `signature` field was not set on the updater response");
    if (!signature->is_string()) return root.mismatch(*signature, {"signature"}, "a string");
    manifest.everywhere = PlatformEntry{*checked, signature->get<std::string>()};
  }
  manifest.fields = std::make_shared<const Json>(std::move(parsed->document));
  return manifest;
}

}  // namespace velmoran::updater

/*
 * Keeps one JSON object in memory and moves it to and from its file. The constructor and `reload`
 * both go through `read`, which turns unusable content into an empty object, so `entries_` is an
 * object from the start. The accessors hand out copies made under `mutex_`, and changes stay in
 * memory until `save` passes the serialized text to `replace_file`.
 */
#include "platform/services/store/store_file.hpp"

#include <span>

#include "base/read_file.hpp"
#include "platform/services/files/replace_file.hpp"

namespace platform {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

std::string store_text(const nlohmann::json& entries) {
  // The `replace` handler writes U+FFFD for invalid UTF-8 in a string; the default handler would
  // throw out of the save.
  return entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json store_entries(const std::string& text) {
  // The parser would skip a byte-order mark; the store counts it as damage.
  if (text.starts_with(byte_order_mark)) return nlohmann::json::object();
  // With exceptions turned off, broken text yields a discarded value. That is not an object, so it
  // ends as empty just as a list or `null` does.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

// `path_` is declared before `entries_` and so is already set when `read` uses it; the order of
// the two members must stay.
StoreFile::StoreFile(std::filesystem::path path) : path_(std::move(path)), entries_(read(path_)) {}

StoreFile::Json StoreFile::read(const std::filesystem::path& path) {
  const auto text = base::read_file(path);
  if (!text) return Json::object();
  return store_entries(*text);
}

std::optional<StoreFile::Json> StoreFile::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return *it;
}

void StoreFile::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  entries_[key] = std::move(value);
}

bool StoreFile::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  return entries_.erase(key) > 0;
}

bool StoreFile::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

void StoreFile::clear() {
  std::lock_guard lock(mutex_);
  entries_ = Json::object();
}

std::vector<std::string> StoreFile::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries_.items()) keys.push_back(key);
  return keys;
}

// Follows the key order of the object, as `keys` and `entries` do, so positions in the lists agree
// while nothing changes in between.
StoreFile::Json StoreFile::values() const {
  std::lock_guard lock(mutex_);
  Json values = Json::array();
  for (const auto& value : entries_) values.push_back(value);
  return values;
}

StoreFile::Json StoreFile::entries() const {
  std::lock_guard lock(mutex_);
  Json pairs = Json::array();
  for (const auto& [key, value] : entries_.items()) pairs.push_back(Json::array({key, value}));
  return pairs;
}

std::size_t StoreFile::length() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void StoreFile::reload() {
  // `path_` does not change after construction, so the file is read before the lock is taken.
  // Entries that were not saved are lost with the assignment.
  Json fresh = read(path_);
  std::lock_guard lock(mutex_);
  entries_ = std::move(fresh);
}

Result<> StoreFile::save() const {
  std::lock_guard lock(mutex_);
  const auto failure = [this](const std::string& text) {
    return fail("failed to save the store file " + path_.string() + ": " + text);
  };
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  // A folder that already exists sets no error, although the call then returns false; hence the
  // test of `error` and not of the result.
  if (error) return failure(os_error_text(error.value()));
  const std::string text = store_text(entries_);
  const auto bytes = std::as_bytes(std::span(text));
  auto written = replace_file(path_, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!written) return failure(written.error().os_text);
  return {};
}

}  // namespace platform

#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace platform {

// The text of a store file: the entries as one JSON object with two-space
// indentation and ": " between key and value, "{}" when empty, non-ASCII
// written as UTF-8, no line break at the end.
std::string store_text(const nlohmann::json& entries);

// The entries of a store file's text; empty when the text is not one JSON
// object or starts with a byte-order mark.
nlohmann::json store_entries(const std::string& text);

// One file of the key-value store, held in memory from its first open to the
// end of the process. Every operation takes the file's lock for its
// duration; a save writes the whole map while holding it.
class StoreFile {
 public:
  using Json = nlohmann::json;

  // Reads the file; a missing, unreadable or invalid file opens empty.
  explicit StoreFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool remove(const std::string& key);
  bool has(const std::string& key) const;
  void clear();
  std::vector<std::string> keys() const;
  Json values() const;
  Json entries() const;
  std::size_t length() const;

  // Replaces the map with the file's content, by the same rules as the open.
  void reload();

  // Creates the file's folder and writes the map over the file, so that the
  // file holds either the old or the new text; fails with the system's
  // text.
  Result<> save() const;

 private:
  static Json read(const std::filesystem::path& path);

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  Json entries_;
};

}  // namespace platform

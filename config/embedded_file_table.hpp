#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace config {

// One file of the front-end build output, stored as one Brotli stream.
struct EmbeddedFile {
  std::string_view path;                  // "/" + path inside the build output
  std::span<const std::uint8_t> stored;   // the Brotli stream
  std::size_t size = 0;                   // length of the decompressed file
};

enum class HashKind { script, style };

// "'sha256-" + Base64 of the SHA-256 digest + "'".
struct ContentHash {
  HashKind kind;
  std::string_view text;
};

// The front end's files, held in the program's constant data. Making the
// table copies nothing; every lookup decompresses into a buffer of its own.
class EmbeddedFileTable {
 public:
  // `files` must be sorted by path.
  EmbeddedFileTable(std::span<const EmbeddedFile> files,
                    std::span<const ContentHash> global_hashes);

  void prepare() const {}

  // The decompressed file stored under exactly `key`; none when no entry has
  // that key or its stream does not decode to the recorded length.
  std::optional<std::vector<std::uint8_t>> get_file(std::string_view key) const;

  std::span<const EmbeddedFile> list_files() const { return files_; }

  // The global hashes followed by the hashes of the document `path` (the
  // shipped table has none per document).
  std::vector<ContentHash> content_hashes(std::string_view path) const;

 private:
  std::span<const EmbeddedFile> files_;
  std::span<const ContentHash> global_hashes_;
};

}  // namespace config

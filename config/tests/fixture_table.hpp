/*
 * Compresses each file with Brotli and builds the table's entries from vectors that the fixture
 * keeps as members. Keep the fixture alive for as long as a table taken from it is in use.
 */
#pragma once

// A small embedded file table made at test time from plain file contents.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <brotli/encode.h>

#include "config/embedded_file_table.hpp"

namespace config::testing {

inline std::vector<std::uint8_t> brotli(std::string_view data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  // Goes in as the room in the buffer and comes back as the number of bytes written, to which the
  // vector is then cut.
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data());
  out.resize(size);
  return out;
}

class FixtureTable {
 public:
  explicit FixtureTable(std::vector<std::pair<std::string, std::string>> files) {
    // Orders the files by path, so a test may list them in any order.
    std::ranges::sort(files);
    for (auto& [path, contents] : files) {
      paths_.push_back(path);
      streams_.push_back(brotli(contents));
      sizes_.push_back(contents.size());
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      // Entries are made in a second loop, once the other vectors have stopped growing, so nothing
      // that refers to their elements is left behind by a reallocation.
      entries_.push_back({paths_[i], streams_[i], sizes_[i]});
    }
  }

  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;

  EmbeddedFileTable table() const { return EmbeddedFileTable(entries_, {}); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<std::size_t> sizes_;
  std::vector<EmbeddedFile> entries_;
};

}  // namespace config::testing

#include "config/embedded_file_table.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

namespace config {
namespace {

using DecoderPtr = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Decodes one whole stream; fails when it is damaged or does not decode to
// exactly `expected_size` bytes.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream,
                                                    std::size_t expected_size) {
  DecoderPtr decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                     &BrotliDecoderDestroyInstance};
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out(expected_size);
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();

  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  // A stream longer than recorded asks for more output space; a shorter one
  // finishes with space left.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_out != 0 || available_in != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

EmbeddedFileTable::EmbeddedFileTable(std::span<const EmbeddedFile> files,
                                     std::span<const ContentHash> global_hashes)
    : files_(files), global_hashes_(global_hashes) {}

std::optional<std::vector<std::uint8_t>> EmbeddedFileTable::get_file(std::string_view key) const {
  const auto it = std::ranges::lower_bound(files_, key, {}, &EmbeddedFile::path);
  if (it == files_.end() || it->path != key) return std::nullopt;
  return decompress(it->stored, it->size);
}

std::vector<ContentHash> EmbeddedFileTable::content_hashes(std::string_view /*path*/) const {
  return {global_hashes_.begin(), global_hashes_.end()};
}

}  // namespace config

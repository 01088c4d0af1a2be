/*
 * Converts secrets between UTF-8 and UTF-16LE bytes, refusing malformed input in both directions
 * instead of replacing it. Encoding pulls one code point at a time from the text and appends one
 * or two units; decoding joins two bytes to a unit, pairs surrogates and appends UTF-8. Both
 * reserve the largest possible output first, so that growth never leaves a copy of the secret in a
 * released buffer.
 */
#include "src/lib/credentials/utf16_blob.hpp"

namespace host {
namespace {

// Continuation bytes have the form 10xxxxxx, which is 0x80 to 0xBF.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Reads one code point at `pos` and moves past it. Rejects overlong forms,
// surrogates, code points past U+10FFFF and cut-off sequences.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  // The caller must ensure pos < text.size(). The cast matters where char is signed, since bytes
  // from 0x80 up would otherwise be negative in the comparisons below.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t code_point = 0;
  // The lowest value that needs the sequence length found; anything below it is an overlong form.
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    // A continuation byte in lead position, or 0xF8 and above.
    return std::nullopt;
  }
  // Subtracting keeps the check free of overflow, as pos is below the size here.
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  // C0 AF yields 0x2F, below 0x80, and F4 90 80 80 yields 0x110000; both are refused.
  if (code_point < smallest || code_point > 0x10FFFF) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  pos += length;
  return code_point;
}

void append_unit(SecretBytes& blob, char16_t unit) {
  blob.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  blob.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Writes the shortest form and does not check the value, so callers must pass neither a surrogate
// nor anything above U+10FFFF.
void append_utf8(std::string& text, char32_t code_point) {
  if (code_point < 0x80) {
    text.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<SecretBytes> encode_utf16le(std::string_view utf8) {
  SecretBytes blob;
  // Never more code units than bytes: reserving once keeps the value in a
  // single buffer, which the allocator wipes.
  blob.reserve(2 * utf8.size());
  // next_code_point advances pos, and only when it succeeds.
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto code_point = next_code_point(utf8, pos);
    if (!code_point) return std::nullopt;
    if (*code_point < 0x10000) {
      append_unit(blob, static_cast<char16_t>(*code_point));
    } else {
      // U+1F600 gives the offset 0xF600, so the units are 0xD800 | 0x3D = 0xD83D and 0xDC00 |
      // 0x200 = 0xDE00.
      const char32_t offset = *code_point - 0x10000;
      append_unit(blob, static_cast<char16_t>(0xD800 | (offset >> 10)));
      append_unit(blob, static_cast<char16_t>(0xDC00 | (offset & 0x3FF)));
    }
  }
  return blob;
}

std::optional<std::string> decode_utf16le(std::span<const std::uint8_t> blob) {
  if (blob.size() % 2 != 0) return std::nullopt;
  const auto unit_at = [&](std::size_t index) {
    return static_cast<char16_t>(blob[2 * index] | (blob[2 * index + 1] << 8));
  };
  const std::size_t units = blob.size() / 2;
  std::optional<std::string> result(std::in_place);
  std::string& text = *result;
  // At most three bytes of UTF-8 per code unit: one buffer, no stray copies.
  text.reserve(3 * units);
  // The string's own destructor does not clear memory, so the decoded part is wiped before it is
  // released. `text` dangles afterwards, which is why the loop also tests `result`.
  const auto fail = [&] {
    wipe(text.data(), text.capacity());
    result.reset();
  };
  for (std::size_t i = 0; i < units && result; ++i) {
    const char16_t unit = unit_at(i);
    if (is_low_surrogate(unit)) {
      fail();
    } else if (!is_high_surrogate(unit)) {
      // A zero unit takes this path too and stays in the text as a NUL.
      append_utf8(text, unit);
    } else if (i + 1 == units || !is_low_surrogate(unit_at(i + 1))) {
      // The end test comes first, so that unit_at does not read past the blob.
      fail();
    } else {
      // Consumes the second half of the pair. 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      const char16_t low = unit_at(++i);
      append_utf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
    }
  }
  return result;
}

}  // namespace host

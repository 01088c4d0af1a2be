/*
 * Renders a menu id for messages so that invisible or ambiguous characters can be seen. The id is
 * decoded one code point at a time; each is written as a short escape, a hexadecimal escape or
 * unchanged UTF-8, between double quotes.
 */
#include "src/lib/menu_id_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace host {
namespace {

bool is_printable(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == ' ';
    default:
      return true;
  }
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int length = 0;
  [[maybe_unused]] UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
  out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string quoted_menu_id(std::string_view id) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const uint8_t*>(id.data());
  const auto size = static_cast<int32_t>(id.size());
  for (int32_t i = 0; i < size;) {
    UChar32 c = 0;
    // Advances i itself, by at least one byte. Ill-formed bytes come out as U+FFFD, which counts
    // as printable and is written as such.
    U8_NEXT_OR_FFFD(bytes, i, size, c);
    switch (c) {
      // `continue` goes to the next character of the loop, past the general handling below.
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    const bool combining = c >= 0x300 && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
    if (combining || !is_printable(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      out += escape;
    } else {
      append_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace host

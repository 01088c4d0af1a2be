/*
 * Splits a data URL at its first comma into media type and content and turns the content into
 * bytes. Percent-decoding comes before base64, so escaped padding or white space reaches the
 * base64 reader as plain characters.
 */
#include "platform/services/http/http_data_url.hpp"

#include <algorithm>
#include <cctype>

#include "platform/services/http/http_request.hpp"

namespace platform {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The forgiving base64 decode of the web platform: white space is ignored,
// padding is optional but must be right when present.
std::expected<Bytes, std::string> forgiving_base64(std::string_view text) {
  std::string data;
  for (const char c : text) {
    if (!is_ascii_space(c)) data += c;
  }
  // Padding is removed only when it fills the length to a multiple of four: "TWE=" becomes "TWE",
  // while "TQ=" keeps its "=" and is refused below as an unknown character.
  if (data.size() % 4 == 0 && data.ends_with("==")) {
    data.resize(data.size() - 2);
  } else if (data.size() % 4 == 0 && data.ends_with('=')) {
    data.resize(data.size() - 1);
  }
  // One character left over carries 6 bits, too few for a byte.
  if (data.size() % 4 == 1) return std::unexpected("invalid base64 content");
  Bytes bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : data) {
    const int value = base64_value(c);
    if (value < 0) return std::unexpected("invalid base64 content");
    // For "TWE" the values are 19, 22 and 4. After two, 12 bits are held and the top 8 give 77;
    // the third makes 10 bits and gives 97. The last 2 bits are dropped.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

bool ends_with_base64(std::string_view type) {
  type = trim(type);
  if (type.size() < 6) return false;
  const auto word = type.substr(type.size() - 6);
  if (!std::ranges::equal(word, std::string_view("base64"),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
    return false;
  }
  type.remove_suffix(6);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  // The semicolon is required, so "text/base64" is an ordinary media type.
  return type.ends_with(';');
}

}  // namespace

std::expected<DataUrlBody, std::string> read_data_url(const config::Url& url) {
  const std::string href = url_without_fragment(url);
  const std::string_view input = std::string_view(href).substr(url.scheme().size() + 1);
  const auto comma = input.find(',');
  if (comma == std::string_view::npos) return std::unexpected("invalid data URL: no \",\"");
  std::string type(trim(input.substr(0, comma)));
  const std::string decoded = config::percent_decode(input.substr(comma + 1));

  DataUrlBody body;
  if (ends_with_base64(type)) {
    auto bytes = forgiving_base64(decoded);
    if (!bytes) return std::unexpected("invalid data URL: " + bytes.error());
    body.bytes = std::move(*bytes);
    // The check above guarantees a semicolon, and the last one is where the base64 mark begins.
    type.resize(type.rfind(';'));
  } else {
    body.bytes.assign(decoded.begin(), decoded.end());
  }
  // After the cut, ";charset=utf-8" gains "text/plain" in front, while a bare ";base64" has become
  // empty and takes the full default.
  if (type.starts_with(';')) type = "text/plain" + type;
  body.media_type = type.empty() ? "text/plain;charset=US-ASCII" : type;
  return body;
}

}  // namespace platform

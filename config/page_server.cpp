/*
 * Turns a request address into a key, looks it up among the embedded files and builds the
 * response. The key goes through several candidates before the lookup gives up, so an unknown path
 * normally ends at the main document. Both outcomes carry the page's origin in a header.
 */
#include "config/page_server.hpp"

#include <array>
#include <optional>

#include "config/content_type.hpp"
#include "config/utf8.hpp"

namespace config {
namespace {

// Serves both as the key for an empty path and as the last candidate of each lookup.
constexpr std::string_view document_key = "index.html";

// Returns -1 for a character that is no hexadecimal digit; 0 is a valid result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hexadecimal digits become that byte; any other "%" stays.
std::vector<std::uint8_t> percent_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%41" gives 4 * 16 + 1 = 65, "A". The bound keeps both digits inside the text, so a final
    // "%4" stays as it is. Decoded bytes aren't scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<std::uint8_t>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(text[i]));
    }
  }
  return bytes;
}

// The key that the request names, before any candidate is tried.
std::string requested_key(std::string_view url, std::string_view page_origin) {
  // Cut before decoding, so that an escaped "?" or "#" remains part of the key.
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path = url.starts_with(page_origin) ? url.substr(page_origin.size()) : std::string_view();
  if (path.ends_with('/')) path.remove_suffix(1);
  // The whole path is decoded to bytes first, because one UTF-8 character may span several
  // escapes.
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) return std::string(document_key);
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

// "/" and "\" both separate parts; empty and "." parts are dropped, ".."
// parts are kept as they are.
std::string normalise(std::string_view key) {
  std::string result;
  std::size_t start = 0;
  // With <=, start may equal the size, where substr still gives an empty part. After the last
  // part, start is size + 1 and the loop ends.
  while (start <= key.size()) {
    const auto end = std::min(key.find_first_of("/\\", start), key.size());
    const auto part = key.substr(start, end - start);
    if (!part.empty() && part != ".") {
      result += '/';
      result += part;
    }
    start = end + 1;
  }
  return result.empty() ? "/" : result;
}

struct Found {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

std::optional<Found> find_file(const EmbeddedFileTable& table, const std::string& key) {
  // The order sets the precedence. "docs" tries "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html".
  const std::array candidates{key, key + ".html", key + "/index.html", std::string(document_key)};
  for (const auto& candidate : candidates) {
    std::string normalised = normalise(candidate);
    if (auto bytes = table.get_file(normalised)) return Found{std::move(normalised), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace

PageResponse serve_page(const EmbeddedFileTable& table, std::string_view request_url,
                        std::string_view page_origin) {
  const std::string key = requested_key(request_url, page_origin);
  auto found = find_file(table, key);
  if (!found) {
    const std::string message = "asset not found: " + key;
    return PageResponse{
        .status = 500,
        .headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(page_origin)}},
        .body = {message.begin(), message.end()},
    };
  }
  // Tests the key that was found, since a request for "about" may be answered by "/about.html".
  // The text is converted before the type is chosen, so the type is judged on the bytes sent.
  if (found->key.ends_with(".html")) {
    const std::string text = utf8_lossy(found->bytes);
    found->bytes.assign(text.begin(), text.end());
  }
  const std::string_view type = content_type_for(key, found->bytes);
  return PageResponse{
      .status = 200,
      .headers = {{"Access-Control-Allow-Origin", std::string(page_origin)}, {"Content-Type", std::string(type)}},
      .body = std::move(found->bytes),
  };
}

}  // namespace config

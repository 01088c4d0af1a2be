/*
 * Picks a content type from two sources, the leading bytes and the key's suffix. content_type_for
 * asks the bytes first for most keys and turns to the suffix when they name nothing or just plain
 * text. The views returned refer to string literals, so they stay valid for the whole run.
 */
#include "config/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace config {
namespace {

struct Signature {
  // A view made from a literal stops at the first zero byte. The icon signature starts with one
  // and therefore passes its length, 4; otherwise it would be empty and match any file that
  // reached it.
  std::string_view magic;
  std::string_view type;
};

// Checked in order; the first match wins.
constexpr std::array signatures{
    Signature{"wOFF", "application/font-woff"},
    Signature{"wOF2", "application/font-woff"},
    Signature{"\x89PNG\r\n\x1a\n", "image/png"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
    Signature{"\xFF\xD8\xFF", "image/jpeg"},
    Signature{std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    Signature{"%PDF-", "application/pdf"},
    Signature{"PK\x03\x04", "application/zip"},
    Signature{"\x1F\x8B\x08", "application/gzip"},
    Signature{"<?xml", "text/xml"},
    // A byte-order mark says only that the file is text.
    Signature{"\xEF\xBB\xBF", "text/plain"},
    Signature{"\xFE\xFF", "text/plain"},
    Signature{"\xFF\xFE", "text/plain"},
};

// Tags that mark a text as HTML when one starts it (after blanks), in any
// mix of case, followed by ">" or a space.
constexpr std::array html_tags{
    std::string_view("<!DOCTYPE HTML"), std::string_view("<HTML"), std::string_view("<HEAD"),
    std::string_view("<SCRIPT"),        std::string_view("<IFRAME"), std::string_view("<H1"),
    std::string_view("<DIV"),           std::string_view("<FONT"), std::string_view("<TABLE"),
    std::string_view("<A"),             std::string_view("<STYLE"), std::string_view("<TITLE"),
    std::string_view("<B"),             std::string_view("<BODY"), std::string_view("<BR"),
    std::string_view("<P"),             std::string_view("<!--"),
};

// A file shorter than the magic fails on the size test, before any byte is read. The cast matters
// where char is signed: "\x89" would otherwise compare as -119, not 137.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool is_html(std::span<const std::uint8_t> bytes) {
  const auto blank = [](std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; };
  const auto start = std::ranges::find_if_not(bytes, blank);
  const auto text = bytes.subspan(static_cast<std::size_t>(start - bytes.begin()));
  return std::ranges::any_of(html_tags, [&](std::string_view tag) {
    // Strictly longer, because the byte after the tag is read below; this also rules out an empty
    // or all-blank file.
    if (text.size() <= tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
      // Just the file's byte is raised to upper case, so a tag added to the table in lower case
      // would never match.
      if (std::toupper(text[i]) != tag[i]) return false;
    }
    // Keeps "<article>" from passing as "<A": the byte after the tag is "r".
    return text[tag.size()] == '>' || text[tag.size()] == ' ';
  });
}

struct SuffixType {
  std::string_view suffix;
  std::string_view type;
};

// Compared with case, so "JS" is not found. Images such as PNG have no row and rely on their
// signature.
constexpr std::array suffix_types{
    SuffixType{"css", "text/css"},        SuffixType{"less", "text/css"},
    SuffixType{"sass", "text/css"},       SuffixType{"styl", "text/css"},
    SuffixType{"csv", "text/csv"},        SuffixType{"html", "text/html"},
    SuffixType{"ico", "image/vnd.microsoft.icon"},
    SuffixType{"js", "text/javascript"},  SuffixType{"mjs", "text/javascript"},
    SuffixType{"json", "application/json"},
    SuffixType{"jsonld", "application/ld+json"},
    SuffixType{"mp4", "video/mp4"},       SuffixType{"bin", "application/octet-stream"},
    SuffixType{"rtf", "application/rtf"}, SuffixType{"svg", "image/svg+xml"},
    SuffixType{"txt", "text/plain"},
};

}  // namespace

std::string_view content_type_by_signature(std::span<const std::uint8_t> bytes) {
  for (const auto& signature : signatures) {
    if (starts_with(bytes, signature.magic)) return signature.type;
  }
  if (is_html(bytes)) return "text/html";
  return {};
}

std::string_view content_type_by_suffix(std::string_view key) {
  // "app.min.js" gives "js", while "docs.v2/readme" gives "v2/readme", which is unknown and ends
  // as "text/html".
  const auto dot = key.rfind('.');
  const auto suffix = dot == std::string_view::npos ? key : key.substr(dot + 1);
  const auto it = std::ranges::find(suffix_types, suffix, &SuffixType::suffix);
  return it == suffix_types.end() ? "text/html" : it->type;
}

std::string_view content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
  // An SVG file may open with "<?xml", which the signatures would report as "text/xml".
  if (key.ends_with(".svg")) return content_type_by_suffix(key);
  const auto sniffed = content_type_by_signature(bytes);
  // A script that starts with a byte-order mark is sniffed as "text/plain"; its ".js" suffix then
  // gives "text/javascript".
  if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  return content_type_by_suffix(key);
}

}  // namespace config

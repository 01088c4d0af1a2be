/*
 * Turns text into a SemanticVersion and back. parse works through one string_view from left to
 * right: take_number removes each of the three numbers, then come an optional '-' part up to the
 * first '+' and an optional '+' part. Each step drops what it has used, so text left over at the
 * end is an error. The first failure returns its message, and a partly filled version never gets
 * out.
 */
#include "config/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace config {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.';
}

// An empty identifier shows up as a dot at either end or as two dots in a row, so ".a", "a." and
// "a..b" all fail.
bool valid_identifiers(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  if (text.find("..") != std::string_view::npos) return false;
  for (char c : text) {
    if (!is_identifier_char(c)) return false;
  }
  return true;
}

// A pre-release identifier of digits only is a number, written without a
// leading zero ("1.0.8-01" is no version; build metadata may have them).
bool numeric_identifiers_without_leading_zero(std::string_view text) {
  for (std::size_t start = 0; start <= text.size();) {
    // After the last dot find gives npos, which min turns into the text's size; start then becomes
    // size + 1 and ends the loop. In "rc.01" the identifiers are "rc" and "01", and the second is
    // refused.
    const std::size_t end = std::min(text.find('.', start), text.size());
    const std::string_view identifier = text.substr(start, end - start);
    const bool numeric = identifier.find_first_not_of("0123456789") == std::string_view::npos;
    if (numeric && identifier.size() > 1 && identifier.front() == '0') return false;
    start = end + 1;
  }
  return true;
}

// Reads one numeric part without a leading zero and moves `text` past it.
std::expected<std::uint64_t, std::string> take_number(std::string_view& text, const char* part) {
  std::uint64_t value = 0;
  // For an unsigned type from_chars takes no sign and no leading blank, and it reports overflow,
  // so "-1", "" and numbers beyond 64 bits fail here.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return std::unexpected(std::string("invalid ") + part + " version number");
  const auto length = static_cast<std::size_t>(end - text.data());
  if (length > 1 && text.front() == '0') {
    return std::unexpected(std::string("invalid leading zero in ") + part + " version number");
  }
  text.remove_prefix(length);
  return value;
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  const char* names[] = {"major", "minor", "patch"};
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = take_number(text, names[i]);
    if (!number) return std::unexpected(number.error());
    *parts[i] = *number;
    if (i < 2) {
      if (text.empty() || text.front() != '.') {
        return std::unexpected("unexpected end of input while parsing " + std::string(names[i + 1]) +
                               " version number");
      }
      text.remove_prefix(1);
    }
  }
  if (!text.empty() && text.front() == '-') {
    const auto end = text.find('+');
    // end counts from the '-', so the part without it is end - 1 long: "-rc.1+5" has end 5 and
    // gives the four characters "rc.1".
    version.pre_release = std::string(text.substr(1, end == text.npos ? text.npos : end - 1));
    if (!valid_identifiers(version.pre_release)) return std::unexpected("invalid pre-release identifier");
    if (!numeric_identifiers_without_leading_zero(version.pre_release)) {
      return std::unexpected("invalid leading zero in pre-release identifier");
    }
    text.remove_prefix(end == text.npos ? text.size() : end);
  }
  if (!text.empty() && text.front() == '+') {
    version.build_metadata = std::string(text.substr(1));
    if (!valid_identifiers(version.build_metadata)) return std::unexpected("invalid build metadata");
    text = {};
  }
  if (!text.empty()) return std::unexpected("unexpected character after patch version number");
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build_metadata.empty()) text += "+" + build_metadata;
  return text;
}

}  // namespace config

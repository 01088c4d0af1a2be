/*
 * Splits a text into the normalised components of an absolute URL and joins them again. Url::parse
 * cleans the input, reads the scheme, cuts off fragment and query, and then divides what is left
 * into credentials, host, port and path; the first step that fails ends it with an error text.
 * Whether the scheme is in the special_schemes table steers most later steps: which slashes count,
 * how the host is read and which port is dropped. Components are encoded while they are stored, so
 * href only has to concatenate them.
 */
#include "config/url.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace config {
namespace {

// A scheme with its own parsing rules. default_port is empty for "file", which has no port at all.
struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

constexpr std::array special_schemes{
    SpecialScheme{"ftp", 21},   SpecialScheme{"file", std::nullopt}, SpecialScheme{"http", 80},
    SpecialScheme{"https", 443}, SpecialScheme{"ws", 80},            SpecialScheme{"wss", 443},
};

// Matches exactly, so the scheme must already be in lower case. The pointer leads into the
// constant table and stays valid; null means the scheme is not special.
const SpecialScheme* find_special(std::string_view scheme) {
  const auto it = std::ranges::find(special_schemes, scheme, &SpecialScheme::name);
  return it == special_schemes.end() ? nullptr : &*it;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives -1 for a character that is no hexadecimal digit, which callers use as their test.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = to_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent-encode sets: which bytes besides C0 controls and non-ASCII bytes
// are written as "%XX".
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// No set contains "%", so escapes already present are kept: "%20" stays "%20" and does not become
// "%2520". A lone "%" is kept as well.
bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c >= 0x7F) return true;
  const auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return in(" \"<>`");
    case EncodeSet::query: return in(" \"#<>");
    case EncodeSet::special_query: return in(" \"#<>'");
    case EncodeSet::path: return in(" \"#<>?`{}");
    case EncodeSet::userinfo: return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  constexpr char digits[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
}

// The result has at least one part, which lets callers use back() without a test: "" gives one
// empty part and "a..b" gives "a", "" and "b". The parts are views, so the text must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// One IPv4 part: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && to_lower(text[1]) == 'x') {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  // Only a prefix was written, as in "0x", which counts as zero. A single "0" does not get here,
  // since it is too short for the octal branch and is read as decimal.
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character that is no digit in the base, so the end must be
  // compared as well: "12a" and the octal "08" both fail, as does a value too large for 64 bits.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Decides whether a host must be an IPv4 address, looking only at the last part and ignoring one
// trailing dot. All-digit parts count even when they are not valid numbers: "example.09" is sent
// to parse_ipv4 and refused there, not accepted as a domain.
bool ends_in_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected("invalid IPv4 address");
  }
  // The last number fills all bytes the others leave. With two numbers, as in "127.1", it may use
  // three bytes, so the limit is 1 << 24; with four it is 1 << 8.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Expects the text without its brackets and returns it with them. Pieces are filled from the left;
// compress remembers where "::" stood, so that the pieces after it can be moved to the end once
// their number is known.
std::expected<std::string, std::string> parse_ipv6(std::string_view text) {
  const auto invalid = std::unexpected(std::string("invalid IPv6 address"));
  std::array<std::uint16_t, 8> pieces{};
  std::size_t index = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  if (text.starts_with(':')) {
    if (!text.starts_with("::")) return invalid;
    at = 2;
    compress = index = 0;
  }
  while (at < text.size()) {
    if (index == 8) return invalid;
    // The first colon of "::" was consumed together with the piece before it, or by the check at
    // the start, so a colon here is the second one. Only one "::" is allowed, as two would leave
    // the lengths of the gaps open.
    if (text[at] == ':') {
      if (compress) return invalid;
      ++at;
      compress = index;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    // Stops after four digits. A fifth one is then found where a ":" is required, and the address
    // is refused.
    while (length < 4 && at < text.size() && hex_value(text[at]) >= 0) {
      value = value * 16 + static_cast<std::uint32_t>(hex_value(text[at]));
      ++at;
      ++length;
    }
    if (at < text.size() && text[at] == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || index > 6) return invalid;
      // The digits just read as hexadecimal were really the first decimal part, so go back and
      // read them again.
      at -= length;
      const auto parts = split(text.substr(at), '.');
      if (parts.size() != 4) return invalid;
      for (std::size_t i = 0; i < 4; ++i) {
        const auto part = parts[i];
        if (part.empty() || part.size() > 3 || !std::ranges::all_of(part, is_digit)) return invalid;
        if (part.size() > 1 && part[0] == '0') return invalid;
        // At most three digits are left at this point, so stoi can neither throw nor overflow.
        const int number = std::stoi(std::string(part));
        if (number > 255) return invalid;
        // Two decimal parts share one 16-bit piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
        // The index moves on after the second and fourth part.
        pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + number);
        if (i == 1 || i == 3) ++index;
      }
      at = text.size();
      break;
    }
    if (at < text.size()) {
      if (text[at] != ':') return invalid;
      ++at;
      // A single colon at the end is refused: "1:" fails, while "1::" still has its second colon
      // to read.
      if (at == text.size()) return invalid;
    }
    if (length == 0) return invalid;
    pieces[index++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, last one first. For "1::2:3" index is 3 and
    // compress is 1, so two swaps put 3 into piece 7 and 2 into piece 6; the zeros they trade
    // places with form the gap.
    std::size_t swaps = index - *compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[index], pieces[*compress + swaps - 1]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    return invalid;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  std::size_t best_start = 8;
  // Starting at 1 leaves a single zero piece written out, and the strict comparison below keeps
  // the first of two equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // A piece before the run has already written its own ":", so one more completes "::". At the
      // start there is none, so both are written.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    char buffer[8];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, pieces[i], 16).ptr;
    out.append(buffer, end);
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::expected<std::string, std::string> parse_host(std::string_view text, bool special) {
  if (text.starts_with('[')) {
    if (!text.ends_with(']')) return std::unexpected("invalid IPv6 address");
    return parse_ipv6(text.substr(1, text.size() - 2));
  }
  if (!special) {
    // An opaque host: kept as written, controls and non-ASCII encoded.
    for (const char c : text) {
      if (std::string_view(" #/:<>?@[\\]^|").find(c) != std::string_view::npos) {
        return std::unexpected("invalid host character");
      }
    }
    std::string out;
    append_encoded(out, text, EncodeSet::c0_control);
    return out;
  }
  // Decoding comes before the checks, so an escaped character meets the same rules as a plain one:
  // "%2F" is refused like "/". A "%" left after decoding is refused too, which stops doubly
  // encoded hosts such as "%2541".
  std::string domain = percent_decode(text);
  for (char& c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return std::unexpected("international domain names are not supported");
    if (byte <= 0x20 || byte == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      return std::unexpected("invalid domain character");
    }
    c = to_lower(c);
  }
  if (domain.empty()) return std::unexpected("empty host");
  // Needs the lowered domain without forbidden characters; a host that looks numeric must then be
  // a valid IPv4 address.
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || segment == "%2e" || segment == "%2E";
}

// Covers the escaped spellings too. They run from two characters ("..") to six ("%2e%2e"), so
// other lengths are dismissed without a copy.
bool is_double_dot(std::string_view segment) {
  if (segment.size() < 2 || segment.size() > 6) return false;
  std::string lower(segment);
  std::ranges::transform(lower, lower.begin(), to_lower);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path: "." and ".." segments resolved, each segment encoded.
std::string parse_path(std::string_view text, bool special) {
  if (special) {
    std::string slashed(text);
    std::ranges::replace(slashed, '\\', '/');
    std::string out = parse_path(slashed, false);
    return out.empty() ? "/" : out;
  }
  if (text.empty()) return {};
  if (text.starts_with('/')) text.remove_prefix(1);
  std::vector<std::string> segments;
  const auto parts = split(text, '/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (is_double_dot(parts[i])) {
      // At the root there is nothing to remove, so extra ".." segments are dropped: "/../a"
      // becomes "/a".
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end names a directory, so an empty segment keeps the final slash:
      // "/a/b/.." becomes "/a/", not "/a".
      if (last) segments.emplace_back();
    } else if (is_single_dot(parts[i])) {
      if (last) segments.emplace_back();
    } else {
      std::string segment;
      append_encoded(segment, parts[i], EncodeSet::path);
      segments.push_back(std::move(segment));
    }
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out;
}

}  // namespace

// Makes a single pass, so decoded output is not decoded again: "%2541" gives "%41". The result may
// hold arbitrary bytes, zero and invalid UTF-8 included.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::expected<Url, std::string> Url::parse(std::string_view input) {
  // Leading and trailing controls and spaces go, and so do tabs and line
  // breaks anywhere.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  // The views taken below point into this copy, so it must not change until the components have
  // been stored.
  std::string text;
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }

  Url url;
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !is_alpha(text[0])) {
    return std::unexpected("relative URL without a base");
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::unexpected("relative URL without a base");
    }
    // Lowered here because find_special and the comparisons with "file" expect lower case.
    url.scheme_ += to_lower(c);
  }
  const SpecialScheme* special = find_special(url.scheme_);
  std::string_view rest = std::string_view(text).substr(colon + 1);

  // Fragment and query first: neither takes part in the authority or path.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    // Created even when nothing follows the "#", so that href can tell an empty fragment from
    // none. The query is treated the same way.
    url.fragment_.emplace();
    append_encoded(*url.fragment_, rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query_.emplace();
    append_encoded(*url.query_, rest.substr(question + 1),
                   special ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, question);
  }

  const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  const bool has_authority =
      special ? url.scheme_ != "file" || (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]))
              : rest.starts_with("//");
  if (!has_authority) {
    // A file URL always has a host, empty when none is written ("file:/x").
    if (url.scheme_ == "file") url.host_ = "";
    if (!special && !rest.starts_with('/')) {
      // An opaque path, as in "data:" and "mailto:" URLs.
      append_encoded(url.path_, rest, EncodeSet::c0_control);
    } else {
      url.path_ = parse_path(rest, special != nullptr);
    }
    return url;
  }

  // Special schemes other than "file" ignore any number of slashes here.
  const bool any_slashes = special && url.scheme_ != "file";
  std::size_t start = 0;
  while (start < rest.size() && is_slash(rest[start]) && (any_slashes || start < 2)) ++start;
  rest.remove_prefix(start);
  const auto authority_end = std::ranges::find_if(rest, is_slash) - rest.begin();
  std::string_view authority = rest.substr(0, static_cast<std::size_t>(authority_end));
  const std::string_view path = rest.substr(static_cast<std::size_t>(authority_end));

  // The last "@" separates the credentials, so earlier ones belong to them: "a@b@host" gives user
  // name "a%40b" and host "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    const auto separator = userinfo.find(':');
    append_encoded(url.username_, userinfo.substr(0, separator), EncodeSet::userinfo);
    if (separator != std::string_view::npos) {
      append_encoded(url.password_, userinfo.substr(separator + 1), EncodeSet::userinfo);
    }
    authority.remove_prefix(at + 1);
  }

  // The host ends at the first ":" outside brackets.
  std::size_t host_end = 0;
  bool in_brackets = false;
  for (; host_end < authority.size(); ++host_end) {
    const char c = authority[host_end];
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    if (c == ':' && !in_brackets) break;
  }
  const std::string_view host_text = authority.substr(0, host_end);
  if (host_end < authority.size()) {
    const std::string_view port_text = authority.substr(host_end + 1);
    // An empty port, as in "host:", passes and counts as none. As only digits are left, the
    // conversion below can fail only by overflow.
    if (!std::ranges::all_of(port_text, is_digit)) return std::unexpected("invalid port number");
    if (!port_text.empty()) {
      std::uint32_t port = 0;
      const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
      if (error != std::errc{} || port > 65535) return std::unexpected("invalid port number");
      if (!special || special->default_port != port) url.port_ = static_cast<std::uint16_t>(port);
    }
  }

  if (url.scheme_ == "file") {
    if (url.port_ || !url.username_.empty() || !url.password_.empty()) {
      return std::unexpected("a file URL has no port or credentials");
    }
    if (host_text.empty()) {
      url.host_ = "";
    } else {
      auto host = parse_host(host_text, true);
      if (!host) return std::unexpected(host.error());
      // "localhost" means the same as no host in a file URL, so both are stored as the empty host.
      url.host_ = *host == "localhost" ? "" : *host;
    }
  } else if (host_text.empty()) {
    if (special) return std::unexpected("empty host");
    if (url.port_ || !url.username_.empty() || !url.password_.empty()) return std::unexpected("empty host");
    url.host_ = "";
  } else {
    auto host = parse_host(host_text, special != nullptr);
    if (!host) return std::unexpected(host.error());
    url.host_ = std::move(*host);
  }
  url.path_ = parse_path(path, special != nullptr);
  return url;
}

// Stays empty when no port is written and the scheme is "file" or not in the table.
std::optional<std::uint16_t> Url::effective_port() const {
  if (port_) return port_;
  const SpecialScheme* special = find_special(scheme_);
  return special ? special->default_port : std::nullopt;
}

bool Url::is_special() const { return find_special(scheme_) != nullptr; }

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace config

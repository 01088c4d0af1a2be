#include "platform/linux/body_guard_marks.hpp"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace platform::linux_backend {
namespace {

std::string random_secret() {
  std::array<unsigned char, 32> bytes{};
  for (std::size_t filled = 0; filled < bytes.size();) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno != EINTR) std::abort();  // no key can be made safely
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  std::string hex;
  for (const unsigned char byte : bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

std::string tag(const BodyGuardKey& key, std::string_view numbers) {
  char* hex = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.secret.data()),
                                      key.secret.size(), reinterpret_cast<const guchar*>(numbers.data()),
                                      numbers.size());
  std::string text(hex);
  g_free(hex);
  return text;
}

bool same_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Reads a decimal number that ends at `separator` or at the end of `text`,
// and moves `text` past it.
bool read_number(std::string_view& text, std::uint64_t& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop == text.data() || stop == end || *stop != '.') return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

}  // namespace

std::string make_body_guard_mark(const BodyGuardKey& key, std::uint64_t count) {
  const std::string numbers = std::to_string(key.process) + "." + std::to_string(count);
  return numbers + "." + tag(key, numbers);
}

BodyGuardKey BodyGuardMarks::issue_key() {
  if (processes_.size() == processes_kept) processes_.pop_front();
  Process& process = processes_.emplace_back();
  process.key = {.process = next_process_++, .secret = random_secret()};
  return process.key;
}

bool BodyGuardMarks::take(std::string_view mark) {
  std::string_view rest = mark;
  std::uint64_t process = 0;
  std::uint64_t count = 0;
  if (!read_number(rest, process) || !read_number(rest, count) || count == 0) return false;
  Process* owner = nullptr;
  for (auto& kept : processes_) {
    if (kept.key.process == process) owner = &kept;
  }
  if (!owner) return false;
  const std::string_view numbers = mark.substr(0, mark.size() - rest.size() - 1);
  if (!same_in_constant_time(rest, tag(owner->key, numbers))) return false;

  if (count > owner->newest) {
    const std::uint64_t newer = count - owner->newest;
    owner->taken = newer >= marks_kept ? std::bitset<marks_kept>() : owner->taken << newer;
    owner->newest = count;
    owner->taken.set(0);
    return true;
  }
  const std::uint64_t age = owner->newest - count;
  if (age >= marks_kept || owner->taken.test(age)) return false;
  owner->taken.set(age);
  return true;
}

}  // namespace platform::linux_backend

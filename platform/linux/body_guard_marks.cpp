/*
 * Issues keys to web processes and accepts each mark made with a kept key once. A mark is parsed,
 * its key looked up by process number, and the mark rebuilt and compared; only then is the record
 * of taken marks read or changed, so a mark that does not match leaves it untouched.
 */
#include "platform/linux/body_guard_marks.hpp"

#include <charconv>

#include "platform/random_key.hpp"

namespace platform::linux_backend {
namespace {

// For equal lengths every byte is looked at, so the time taken does not tell where the first
// difference lies.
bool same_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Reads a decimal number followed by a '.' and moves `text` past both.
bool read_number(std::string_view& text, std::uint64_t& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop == text.data() || stop == end || *stop != '.') return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

}  // namespace

BodyGuardKey BodyGuardMarks::issue_key() {
  // The oldest key makes room: issuing a 17th ends the acceptance of the first one's marks.
  if (processes_.size() == processes_kept) processes_.pop_front();
  Process& process = processes_.emplace_back();
  process.key = {.process = next_process_++, .secret = draw_random_key()};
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
  // Comparing the whole text also refuses other spellings of the same numbers, such as 01 for 1.
  if (!owner || !same_in_constant_time(mark, make_body_guard_mark(owner->key, count))) return false;

  if (count > owner->newest) {
    const std::uint64_t newer = count - owner->newest;
    // Going from newest 5 to count 8 shifts by 3, so mark 5 moves from bit 0 to bit 3; a jump of
    // 4096 or more leaves no old mark in the window.
    owner->taken = newer >= marks_kept ? std::bitset<marks_kept>() : owner->taken << newer;
    owner->newest = count;
    owner->taken.set(0);
    return true;
  }
  // Calls may arrive out of order: with newest 8, mark 6 has age 2 and is accepted if bit 2 is
  // still clear.
  const std::uint64_t age = owner->newest - count;
  if (age >= marks_kept || owner->taken.test(age)) return false;
  owner->taken.set(age);
  return true;
}

}  // namespace platform::linux_backend

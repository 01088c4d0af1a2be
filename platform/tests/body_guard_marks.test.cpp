/*
 * Tests which marks BodyGuardMarks accepts, using marks built from issued keys and a counter. A
 * mark passes once, if its key is still kept and its counter is not too far behind the newest one
 * taken. The cases cover repeats and changed order, malformed or borrowed marks, and the limits on
 * kept counters and keys.
 */
#include "platform/linux/body_guard_marks.hpp"

#include <gtest/gtest.h>

namespace platform::linux_backend {
namespace {

TEST(BodyGuardMarks, TakesEachMarkOfAKeptKeyOnce) {
  BodyGuardMarks marks;
  const BodyGuardKey key = marks.issue_key();
  const std::string first = make_body_guard_mark(key, 1);
  EXPECT_TRUE(marks.take(first));
  EXPECT_FALSE(marks.take(first));

  // Marks may come in any order while they are among the newest kept.
  const std::string later = make_body_guard_mark(key, 5);
  const std::string earlier = make_body_guard_mark(key, 3);
  EXPECT_TRUE(marks.take(later));
  EXPECT_TRUE(marks.take(earlier));
  EXPECT_FALSE(marks.take(earlier));
  EXPECT_FALSE(marks.take(later));
}

TEST(BodyGuardMarks, RefusesWhatNoKeptKeyMadeOrWhatIsMalformed) {
  BodyGuardMarks marks;
  const BodyGuardKey key = marks.issue_key();
  const BodyGuardKey other_process = marks.issue_key();
  // Carries an issued process number with a different secret, so only the secret can give it away.
  const BodyGuardKey never_issued{.process = key.process, .secret = std::string(64, '0')};
  std::string flipped = make_body_guard_mark(key, 1);
  // Picks a digit that differs from the present one, so the mark is changed whatever it ended in.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const std::string good = make_body_guard_mark(key, 2);
  const std::string cases[] = {
      "",
      flipped,
      make_body_guard_mark(never_issued, 3),
      make_body_guard_mark({.process = 99, .secret = key.secret}, 4),
      make_body_guard_mark(key, 0),
      good.substr(0, good.size() - 1),
      good + "0",
      "1.2",
      "1..2",
      ".1.2",
      "x.1." + std::string(64, 'a'),
  };
  for (const auto& mark : cases) EXPECT_FALSE(marks.take(mark)) << mark;
  // A mark names its process: another's key does not make it.
  std::string borrowed = make_body_guard_mark(other_process, 6);
  borrowed.replace(0, borrowed.find('.'), std::to_string(key.process));
  EXPECT_FALSE(marks.take(borrowed));
  // The cut and lengthened forms of this mark were refused above; taking it now shows that a
  // refusal does not use up its counter.
  EXPECT_TRUE(marks.take(good));
  EXPECT_TRUE(marks.take(make_body_guard_mark(other_process, 6)));
}

TEST(BodyGuardMarks, RefusesMarksOlderThanTheNewestKeptAndKeysOfOldProcesses) {
  BodyGuardMarks marks;
  const BodyGuardKey key = marks.issue_key();
  const std::string oldest = make_body_guard_mark(key, 1);
  const std::string oldest_kept = make_body_guard_mark(key, 2);
  // With N for marks_kept, taking 1 + N leaves the counters 2 to N + 1 in the window: N of them,
  // so 1 is too old and 2 just fits.
  ASSERT_TRUE(marks.take(make_body_guard_mark(key, 1 + BodyGuardMarks::marks_kept)));
  EXPECT_FALSE(marks.take(oldest));
  EXPECT_TRUE(marks.take(oldest_kept));
  // A jump past the whole window forgets what was taken in it.
  ASSERT_TRUE(marks.take(make_body_guard_mark(key, 10 * BodyGuardMarks::marks_kept)));
  // This counter was not taken before; it is refused because the window now begins at 9N + 1.
  EXPECT_FALSE(marks.take(make_body_guard_mark(key, 2 + BodyGuardMarks::marks_kept)));
  EXPECT_TRUE(marks.take(make_body_guard_mark(key, 10 * BodyGuardMarks::marks_kept - 1)));

  // The loop brings the keys issued after the first two lines' key to one short of the limit, so
  // the single issue that follows is the one that pushes it out.
  for (std::size_t i = 0; i < BodyGuardMarks::processes_kept - 1; ++i) marks.issue_key();
  // One above the newest counter taken, so age cannot be the reason for the refusal, only the loss
  // of the key.
  const std::string before_the_last = make_body_guard_mark(key, 10 * BodyGuardMarks::marks_kept + 1);
  marks.issue_key();
  EXPECT_FALSE(marks.take(before_the_last));
}

}  // namespace
}  // namespace platform::linux_backend

/*
 * Checks whole-file writes against a real folder: what each call answers, what text the file then
 * holds and which names the folder is left with. The helpers flatten a result to one string, so a
 * single comparison covers success or the exact step and system error. Where the result depends on
 * the process itself, its user or its sudden end, the write runs in a child process and the parent
 * inspects the folder afterwards.
 */
#include "platform/services/files/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <thread>

#include "platform/services/tests/temp_folder.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

using Write = std::function<std::expected<void, ReplaceFileError>()>;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "ok", or the failed step and the system's text.
std::string outcome(const std::expected<void, ReplaceFileError>& written) {
  if (written) return "ok";
  return (written.error().step == ReplaceFileError::Step::open ? "open: " : "write: ") + written.error().os_text;
}

// Runs `write` in a child process under a user whom the file permissions
// bind (root passes every permission test, so a root test run drops to
// "nobody"), and gives its outcome.
std::string outcome_as_plain_user(const Write& write) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group goes first, because a process that has given up root may no longer change it. A
    // child that cannot drop its rights exits without sending, so the parent gets an empty text,
    // which equals no expected outcome.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
    const std::string text = outcome(write());
    // The child works on a copy of the memory, so the text has to travel through the pipe. Leaving
    // by _exit skips the destructors and exit handlers copied from the parent.
    [[maybe_unused]] const auto sent = ::write(pipe_ends[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[256];
  // The read gives 0 only when no write end is open any more, which is why the parent closed its
  // own copy above.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(ReplaceFile, DecidesAsAnInPlaceWriteWouldWhoMayWriteWhat) {
  struct Case {
    const char* name;
    const char* old_text;  // none: no file before
    ::mode_t file_mode;
    ::mode_t folder_mode;
    bool create_new;
    std::string expected;
    const char* text_after;  // none: no file after
  };
  const std::string refused = "open: Permission denied (os error 13)";
  // The modes pull apart the two ways to write. In the first case the folder would allow a rename
  // over the read-only file, yet the write must be refused. In the second no temporary can be made
  // or renamed, so only writing into the file itself can succeed.
  const Case cases[] = {
      {"a read-only file", "old", 0444, 0777, false, refused, "old"},
      {"a writable file in a folder that takes no new file", "old", 0666, 0555, false, "ok", "new"},
      {"a new file in a folder that takes no new file", nullptr, 0, 0555, false, refused, nullptr},
      {"a new file, created exclusively, in such a folder", nullptr, 0, 0555, true, refused, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder / "photo.jpg";
    if (c.old_text) {
      write_text(path, c.old_text);
      ::chmod(path.c_str(), c.file_mode);
    }
    ::chmod(folder.path().c_str(), c.folder_mode);
    // The child has ended when this returns, so the folder's mode can be widened again for the
    // checks without affecting the write.
    const std::string got = outcome_as_plain_user([&] {
      return c.create_new ? create_new_file(path, bytes_of("new")) : replace_file(path, bytes_of("new"));
    });
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(got, c.expected);
    if (c.text_after) {
      EXPECT_EQ(read_text(path), c.text_after);
      EXPECT_EQ(folder.names(), std::vector<std::string>{"photo.jpg"});
    } else {
      EXPECT_EQ(folder.names(), std::vector<std::string>{});
    }
  }
}

TEST(ReplaceFile, WritesInPlaceIntoAFileWithOtherNamesOrThatIsNoRegularFile) {
  TempFolder folder;
  write_text(folder / "photo.jpg", "old");
  fs::create_hard_link(folder / "photo.jpg", folder / "also photo.jpg");
  // Both names share one inode. A rename would give "photo.jpg" a new one, leaving "old" under the
  // other name and a link count of 1.
  EXPECT_EQ(outcome(replace_file(folder / "photo.jpg", bytes_of("new"))), "ok");
  EXPECT_EQ(read_text(folder / "also photo.jpg"), "new");
  EXPECT_EQ(fs::hard_link_count(folder / "photo.jpg"), 2u);

  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader opens first and without blocking: it need not wait for a writer, and the writer's
  // open then finds a reader instead of waiting for one.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(outcome(replace_file(fifo, bytes_of("through the pipe"))), "ok");
  char got[32] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 16);
  EXPECT_STREQ(got, "through the pipe");
  ::close(reader);
  // A replacement by rename would have left a regular file under this name.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Ends the process in the middle of its write, the way a kill would: the
// write passes the file-size limit and the signal's handler leaves at once.
[[noreturn]] void die_mid_write(const Write& write) {
  // Code 42 tells an end by the signal from a write that returned, which exits with 0 below and
  // fails the test.
  std::signal(SIGXFSZ, [](int) { ::_exit(42); });
  // The limit is 4096 bytes and the tests write 1 << 20, so the signal comes after a small part of
  // the bytes is out.
  rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  [[maybe_unused]] const auto written = write();
  ::_exit(0);
}

TEST(ReplaceFile, AProcessEndedMidWriteLeavesTheOldFileAndNoTemporary) {
  TempFolder folder;
  const auto path = folder / "photo.jpg";
  write_text(path, "the old photo");
  const std::string big(1 << 20, 'n');
  // EXPECT_EXIT runs its statement in a child process, so neither the limit nor the handler
  // reaches the later tests.
  EXPECT_EXIT(die_mid_write([&] { return replace_file(path, bytes_of(big)); }), ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(die_mid_write([&] { return create_new_file(folder / "new.jpg", bytes_of(big)); }),
              ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(read_text(path), "the old photo");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"photo.jpg"});
}

TEST(ReplaceFile, CreatesANewFileOnlyWhenTheNameIsFree) {
  TempFolder folder;
  const auto path = folder / "photo.jpg";
  EXPECT_EQ(outcome(create_new_file(path, bytes_of("first"))), "ok");
  EXPECT_EQ(outcome(create_new_file(path, bytes_of("second"))), "open: File exists (os error 17)");
  EXPECT_EQ(read_text(path), "first");
  fs::create_symlink(folder / "missing.jpg", folder / "dangling.jpg");
  // The dangling link itself takes the name. A create that followed it would succeed and make
  // "missing.jpg".
  EXPECT_EQ(outcome(create_new_file(folder / "dangling.jpg", bytes_of("x"))), "open: File exists (os error 17)");
  EXPECT_FALSE(fs::exists(folder / "missing.jpg"));

  // Writers racing for one name: exactly one gets it, and its bytes stay.
  const auto contested = folder / "contested.jpg";
  std::vector<std::string> outcomes(8);
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    // Each thread writes to its own element and the vector keeps its size, so no lock is needed.
    // The index is captured by value because the loop goes on changing it.
    writers.emplace_back([&, i] {
      const std::string text = "writer " + std::to_string(i);
      outcomes[i] = outcome(create_new_file(contested, bytes_of(text)));
      // The winner puts its own text in place of "ok", so the file's content can be matched to the
      // writer that reported success.
      if (outcomes[i] == "ok") outcomes[i] = text;
    });
  }
  for (auto& writer : writers) writer.join();
  const auto winners = std::ranges::count_if(outcomes, [](const std::string& o) { return o.starts_with("writer"); });
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(std::ranges::count(outcomes, std::string("open: File exists (os error 17)")), 7);
  EXPECT_EQ(read_text(contested), *std::ranges::find_if(outcomes, [](const std::string& o) { return o.starts_with("writer"); }));
  // The three are "photo.jpg", "dangling.jpg" and "contested.jpg"; a temporary left by a losing
  // writer would raise the count.
  EXPECT_EQ(folder.names().size(), 3u);
}

TEST(FileWrite, AWriteInPiecesAppearsOnlyWhenCommittedAndLeavesNothingWhenAbandoned) {
  struct Case {
    const char* name;
    const char* old_text;  // none: no file before
    bool create_new;
    bool commit;
  };
  const Case cases[] = {
      {"a new file, committed", nullptr, false, true},
      {"a new file, abandoned", nullptr, false, false},
      {"a replaced file, committed", "old", false, true},
      {"a replaced file, abandoned", "old", false, false},
      {"a file created exclusively, committed", nullptr, true, true},
      {"a file created exclusively, abandoned", nullptr, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder / "clip.mp4";
    if (c.old_text) write_text(path, c.old_text);
    const auto before = folder.names();
    {
      auto file = c.create_new ? FileWrite::create_new(path) : FileWrite::replace(path);
      ASSERT_TRUE(file);
      ASSERT_TRUE(file->write(bytes_of("first ")));
      ASSERT_TRUE(file->write(bytes_of("second")));
      // Until the commit the folder lists what it did before, so a half-written file shows under
      // no name, not even a temporary one.
      EXPECT_EQ(folder.names(), before);
      if (c.old_text) {
        EXPECT_EQ(read_text(path), c.old_text);
      }
      if (c.commit) {
        EXPECT_EQ(outcome(file->commit()), "ok");
      }
      // Uncommitted, it is abandoned here.
    }
    const bool file_after = c.commit || c.old_text;
    EXPECT_EQ(folder.names(), file_after ? std::vector<std::string>{"clip.mp4"} : std::vector<std::string>{});
    // For a new file that was abandoned this is null, and there is no text to compare.
    const char* text_after = c.commit ? "first second" : c.old_text;
    if (text_after) {
      EXPECT_EQ(read_text(path), text_after);
    }
  }
}

// The name is free when the write begins, so the clash can only show at the commit, which still
// reports it as a failed open.
TEST(FileWrite, ANameTakenWhileTheBytesCameFailsTheCommitAndKeepsTheOtherFile) {
  TempFolder folder;
  const auto path = folder / "clip.mp4";
  auto file = FileWrite::create_new(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write(bytes_of("late")));
  write_text(path, "early");
  EXPECT_EQ(outcome(file->commit()), "open: File exists (os error 17)");
  EXPECT_EQ(read_text(path), "early");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
}  // namespace platform

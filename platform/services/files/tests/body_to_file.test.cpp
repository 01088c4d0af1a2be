/*
 * Feeds the sink chunks and an end as a transfer would, then looks at the answer, the folder and
 * the sink's `waiting`. A BodyWrite opens a FileWrite and hands it over together with callbacks
 * that point back into itself. Writing runs on the worker pool, so a test drains the pool before
 * it looks at anything the workers change, or blocks in `result` until the outcome is set.
 */
#include "platform/services/files/body_to_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/services/tests/temp_folder.hpp"

namespace platform {
namespace {

using testing::FileSizeLimit;
using testing::read_text;
using testing::TempFolder;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A body written into `path` through the sink, as the HTTP engine feeds it.
struct BodyWrite {
  // Declared first and so destroyed last, after the sink that was built with it.
  WorkerPool workers{"fs", 2};
  std::promise<std::expected<void, std::string>> outcome;
  int took = 0;
  // Atomic because a test clears it while the callback that loads it may run on another thread.
  std::atomic<bool> asker_present = true;
  HttpBodySink sink;

  BodyWrite(const std::filesystem::path& path, bool create_new) {
    auto file = create_new ? FileWrite::create_new(path) : FileWrite::replace(path);
    EXPECT_TRUE(file);
    sink = write_body_to_file(
        std::move(*file), path.string(), workers, [this] { ++took; }, [this] { return asker_present.load(); },
        [this](auto written) { outcome.set_value(std::move(written)); });
  }

  // "ok" or the error text, once the write is over.
  std::string result() {
    // A promise gives out its future once, so a second call on the same BodyWrite would throw.
    auto written = outcome.get_future().get();
    return written ? "ok" : written.error();
  }
};

TEST(BodyToFile, TheFileAppearsOnlyOnceTheBodyCameWhole) {
  TempFolder folder;
  const auto path = folder / "clip.mp4";
  BodyWrite write(path, true);
  write.sink.chunk(bytes_of("first "));
  write.sink.chunk(bytes_of("second"));
  write.workers.drain();
  // Both chunks are written, yet no name shows, because `create_new` put them in an unnamed file.
  // On a file system without unnamed files the in-place fallback would be visible here.
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
  EXPECT_EQ(write.sink.waiting(), 0u);
  EXPECT_EQ(write.took, 2);
  write.sink.end(std::nullopt);
  EXPECT_EQ(write.result(), "ok");
  EXPECT_EQ(read_text(path), "first second");
}

TEST(BodyToFile, ABodyThatBreaksOffLeavesNothingAndNamesWhy) {
  for (const bool create_new : {true, false}) {
    SCOPED_TRACE(create_new ? "created exclusively" : "replacing");
    TempFolder folder;
    const auto path = folder / "clip.mp4";
    BodyWrite write(path, create_new);
    write.sink.chunk(bytes_of("half of it"));
    const std::string broken = "error reading the body of http://localhost:4000/x: transfer closed with 10 bytes "
                               "remaining to read";
    write.sink.end(broken);
    EXPECT_EQ(write.result(), "failed to write bytes to file at path: " + path.string() + " with error: " + broken);
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
  }
}

TEST(BodyToFile, APageThatIsGoneStopsTheWriteAndLeavesNothing) {
  struct Case {
    const char* name;
    bool gone_before_the_end;  // else after its last chunk, before the commit
  };
  for (const Case c : {Case{"while the body comes", true}, Case{"with only the commit left", false}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder / "clip.mp4";
    BodyWrite write(path, true);
    write.sink.chunk(bytes_of("half of it"));
    write.workers.drain();
    EXPECT_EQ(write.sink.waiting(), 0u);
    if (c.gone_before_the_end) {
      write.asker_present = false;
      // The engine cancels the transfer.
      EXPECT_EQ(write.sink.waiting(), std::nullopt);
      write.sink.end("request cancelled");
    } else {
      // No more room was asked for: the body comes whole, and only the
      // commit is left.
      write.asker_present = false;
      // The body ends without an error, so only another look at the asker before the commit keeps
      // the file from appearing.
      write.sink.end(std::nullopt);
    }
    write.workers.drain();
    EXPECT_EQ(write.result(), "failed to write bytes to file at path: " + path.string() +
                                  " with error: the page that asked for it is gone");
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
  }
}

TEST(BodyToFile, AFailedWriteStopsTheTransferAndIsTheErrorGiven) {
  TempFolder folder;
  const auto path = folder / "clip.mp4";
  // The 20 bytes of the chunk do not fit into 4, so the write fails with error 27.
  FileSizeLimit limit(4);
  BodyWrite write(path, true);
  write.sink.chunk(bytes_of("more than four bytes"));
  write.workers.drain();
  // The engine cancels a transfer whose reader is gone.
  EXPECT_EQ(write.sink.waiting(), std::nullopt);
  write.sink.chunk(bytes_of("dropped"));
  // The later "request cancelled" must not take the place of the write's own error.
  write.sink.end("request cancelled");
  EXPECT_EQ(write.result(),
            "failed to write bytes to file at path: " + path.string() + " with error: File too large (os error 27)");
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

TEST(BodyToFile, ANameTakenMeanwhileFailsAsTheOpenWould) {
  TempFolder folder;
  const auto path = folder / "clip.mp4";
  BodyWrite write(path, true);
  write.sink.chunk(bytes_of("late"));
  testing::write_text(path, "early");
  // The name was free when `create_new` looked, so the clash shows only in the commit: linking
  // fails with EEXIST, which is reported as the open step, hence "failed to open".
  write.sink.end(std::nullopt);
  EXPECT_EQ(write.result(), "failed to open file at path: " + path.string() + " with error: File exists (os error 17)");
  EXPECT_EQ(read_text(path), "early");
}

}  // namespace
}  // namespace platform

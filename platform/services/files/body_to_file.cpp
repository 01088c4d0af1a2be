#include "platform/services/files/body_to_file.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {
namespace {

// What the engine's thread (chunks, end) and the workers (writes, commit)
// share about one body.
class BodyToFile : public std::enable_shared_from_this<BodyToFile> {
 public:
  BodyToFile(FileWrite file, std::string path_text, WorkerPool& workers, std::function<void()> took_bytes,
             std::function<bool()> asker_present, BodyWritten done)
      : file_(std::move(file)),
        path_text_(std::move(path_text)),
        workers_(workers),
        took_bytes_(std::move(took_bytes)),
        asker_present_(std::move(asker_present)),
        done_(std::move(done)) {}

  void chunk(Bytes bytes) {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    queued_bytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
    start_writer();
  }

  void end(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    ended_ = std::move(error);
    if (*ended_ && !failure_) {
      failure_ = write_failure_text(path_text_, {ReplaceFileError::Step::write, **ended_});
      queue_.clear();
      queued_bytes_ = 0;
    }
    start_writer();
  }

  // None once a write failed or the asker is gone: the engine then cancels
  // the transfer.
  std::optional<std::size_t> waiting() {
    std::lock_guard lock(mutex_);
    fail_without_asker();
    if (failure_) return std::nullopt;
    return queued_bytes_;
  }

 private:
  void fail_without_asker() {
    if (failure_ || asker_present_()) return;
    failure_ = write_failure_text(path_text_, {ReplaceFileError::Step::write, "the page that asked for it is gone"});
    queue_.clear();
    queued_bytes_ = 0;
  }

  // Lets one worker write what waits, then complete the file once the body
  // has ended; one at a time, so the chunks go in order.
  void start_writer() {
    if (writing_) return;
    writing_ = true;
    workers_.submit([self = shared_from_this()] { self->write_waiting(); });
  }

  void write_waiting() {
    for (;;) {
      Bytes bytes;
      {
        std::lock_guard lock(mutex_);
        if (failure_ || queue_.empty()) {
          writing_ = false;
          if (ended_ || failure_) break;
          return;
        }
        bytes = std::move(queue_.front());
        queue_.pop_front();
      }
      auto written = file_.write(bytes);
      {
        std::lock_guard lock(mutex_);
        queued_bytes_ -= bytes.size();
        if (!written && !failure_) {
          failure_ = write_failure_text(path_text_, written.error());
          queue_.clear();
          queued_bytes_ = 0;
        }
      }
      bytes = Bytes();
      took_bytes_();
    }
    finish();
  }

  // Once: commits the file, or abandons it after a failure. A failed write
  // waits for the end of the body, which the engine then cancels.
  void finish() {
    std::optional<std::string> failure;
    {
      std::lock_guard lock(mutex_);
      if (finished_ || !ended_) return;
      finished_ = true;
      fail_without_asker();
      failure = failure_;
    }
    if (failure) {
      file_.abandon();
      return std::exchange(done_, nullptr)(std::unexpected(std::move(*failure)));
    }
    auto committed = file_.commit();
    if (!committed) {
      return std::exchange(done_, nullptr)(std::unexpected(write_failure_text(path_text_, committed.error())));
    }
    std::exchange(done_, nullptr)({});
  }

  FileWrite file_;  // used by one worker at a time
  const std::string path_text_;
  WorkerPool& workers_;
  std::function<void()> took_bytes_;
  std::function<bool()> asker_present_;
  BodyWritten done_;

  std::mutex mutex_;
  std::deque<Bytes> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool finished_ = false;
  std::optional<std::optional<std::string>> ended_;  // set when the body ended: none when it came whole
  std::optional<std::string> failure_;
};

}  // namespace

HttpBodySink write_body_to_file(FileWrite file, std::string path_text, WorkerPool& workers,
                                std::function<void()> took_bytes, std::function<bool()> asker_present,
                                BodyWritten done) {
  auto state = std::make_shared<BodyToFile>(std::move(file), std::move(path_text), workers, std::move(took_bytes),
                                            std::move(asker_present), std::move(done));
  return HttpBodySink{.chunk = [state](Bytes bytes) { state->chunk(std::move(bytes)); },
                      .end = [state](std::optional<std::string> error) { state->end(std::move(error)); },
                      .waiting = [state] { return state->waiting(); }};
}

}  // namespace platform

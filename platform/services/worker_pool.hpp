#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Runs blocking work (files) off the main thread. Tasks start in the order
// they were submitted; with one thread they also finish in that order.
// Destruction runs what is still queued, then joins the threads, which are
// named `name` (enter_named_thread).
class WorkerPool {
 public:
  WorkerPool(std::string name, std::size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Safe from any thread. A task that throws is dropped; its responder, if
  // it owned one, answers the page with an error.
  void submit(std::move_only_function<void()> task);

  // Waits until every task submitted so far has finished.
  void drain();

 private:
  void run(const std::string& name, std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<std::move_only_function<void()>> queue_;
  std::size_t running_ = 0;
  std::vector<std::jthread> threads_;
};

}  // namespace platform

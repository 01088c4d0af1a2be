/*
 * Worker threads share one queue under mutex_: submit() wakes one of them, and drain() waits until
 * the queue is empty and running_ is zero.
 */
#include "platform/services/worker_pool.hpp"

#include "base/named_thread.hpp"

namespace platform {

WorkerPool::WorkerPool(std::string name, std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, name](std::stop_token stop) { run(name, stop); });
  }
}

WorkerPool::~WorkerPool() {
  drain();
  for (auto& thread : threads_) thread.request_stop();
  threads_.clear();
}

void WorkerPool::submit(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::run(const std::string& name, std::stop_token stop) {
  base::enter_named_thread(name);
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // Gives false only when a stop was requested and the queue is empty, so a stop does not
      // abandon queued tasks.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      // Raised under the same lock as the pop; otherwise drain() could find the queue empty and
      // miss this task.
      ++running_;
    }
    try {
      task();
    } catch (...) {
      // Dropped; see submit().
    }
    task = nullptr;  // releases what the task held (its responder) before idling
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

}  // namespace platform

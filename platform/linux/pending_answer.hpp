#pragma once

#include <cstddef>
#include <deque>

namespace platform::linux_backend {

// Owns one reference of a WebKit object through which a call is answered (a
// message reply, a scheme request). One that is never answered (a call with
// a wrong key) is parked instead of released, since releasing it would
// answer the page; past a bound the oldest parked ones are released.
template <typename T, void (*Unref)(T*)>
class PendingAnswer {
 public:
  explicit PendingAnswer(T* owned) : object_(owned) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  ~PendingAnswer() {
    if (answered_) {
      Unref(object_);
      return;
    }
    static std::deque<T*> parked;
    parked.push_back(object_);
    if (parked.size() > parked_bound) {
      Unref(parked.front());
      parked.pop_front();
    }
  }

  // The object, to answer through now.
  T* answer() {
    answered_ = true;
    return object_;
  }

 private:
  static constexpr std::size_t parked_bound = 256;
  T* object_;
  bool answered_ = false;
};

}  // namespace platform::linux_backend

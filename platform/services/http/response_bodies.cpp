/*
 * Lends out an engine it does not own, holding one mutex through each engine call, so that once
 * attach(nullptr) returns, no call made through here is still running.
 */
#include "platform/services/http/response_bodies.hpp"

namespace platform {

void ResponseBodies::attach(HttpEngine* engine) {
  std::lock_guard lock(mutex_);
  engine_ = engine;
}

bool ResponseBodies::read(std::uint64_t id, HttpBodySink& sink) {
  std::lock_guard lock(mutex_);
  if (!engine_) return false;
  engine_->read_body(id, std::move(sink));
  return true;
}

void ResponseBodies::reader_took_bytes() {
  std::lock_guard lock(mutex_);
  if (engine_) engine_->wake();
}

}  // namespace platform

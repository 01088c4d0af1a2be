#pragma once

#include <cstdint>
#include <mutex>

#include "platform/services/http/http_engine.hpp"

namespace platform {

// The way from other services to the bodies of the HTTP service's answers
// that the page has not read: the file service writes one into a file
// without the bytes passing through the page. The HTTP service attaches its
// engine while it runs. Safe from any thread.
class ResponseBodies {
 public:
  // By the HTTP service: its engine once it runs, none when it ends.
  void attach(HttpEngine* engine);

  // Streams the body `id` into `sink`, as "fetch_read_body" streams it to
  // the page, and answers true; false, leaving `sink` unused, when no HTTP
  // service runs.
  bool read(std::uint64_t id, HttpBodySink& sink);

  // Tells the engine that a reader has taken bytes, so that a transfer held
  // still for it goes on at once.
  void reader_took_bytes();

 private:
  std::mutex mutex_;
  HttpEngine* engine_ = nullptr;
};

}  // namespace platform

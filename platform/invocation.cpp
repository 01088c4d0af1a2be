#include "platform/invocation.hpp"

#include <algorithm>
#include <utility>

#include "platform/header_names.hpp"

namespace platform {

// What a responder needs to answer. `deliver` holds the objects through
// which the answer reaches the page (engine objects that live on the main
// thread): it always travels to the main thread to be run or dropped, so
// that whichever thread lets go of the responder last releases none of them.
struct Responder::State {
  std::string command;
  Deliver deliver;
  Post post;
  std::atomic<bool> done{false};

  ~State() {
    if (deliver) post([dropped = std::exchange(deliver, nullptr)] {});
  }
};

Responder::Responder(std::string command, Deliver deliver, Post post)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->deliver = std::move(deliver);
  state_->post = std::move(post);
}

Responder::~Responder() {
  if (state_ && !state_->done) {
    send(Answer::error("Command " + state_->command + " ended without an answer"));
  }
}

void Responder::send(Answer answer) {
  if (!state_ || state_->done.exchange(true)) return;
  state_->post([deliver = std::exchange(state_->deliver, nullptr), answer = std::move(answer)]() mutable {
    deliver(std::move(answer));
  });
}

void Responder::abandon() {
  if (state_) state_->done = true;
}

const std::string* Invocation::header(std::string_view name) const {
  const auto it = std::ranges::find_if(headers, [name](const auto& entry) { return same_header_name(entry.first, name); });
  return it == headers.end() ? nullptr : &it->second;
}

}  // namespace platform

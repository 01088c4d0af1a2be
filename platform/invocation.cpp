#include "platform/invocation.hpp"

#include <algorithm>

#include "platform/header_names.hpp"

namespace platform {

struct Responder::State {
  std::string command;
  Deliver deliver;
  Post post;
  std::atomic<bool> done{false};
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
  auto state = state_;
  state->post([state, answer = std::move(answer)]() mutable { state->deliver(std::move(answer)); });
}

void Responder::abandon() {
  if (state_) state_->done = true;
}

const std::string* Invocation::header(std::string_view name) const {
  const auto it = std::ranges::find_if(headers, [name](const auto& entry) { return same_header_name(entry.first, name); });
  return it == headers.end() ? nullptr : &it->second;
}

}  // namespace platform

#include "platform/invocation.hpp"

#include <algorithm>
#include <cctype>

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
  const auto same = [name](const auto& entry) {
    return std::ranges::equal(entry.first, name, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  const auto it = std::ranges::find_if(headers, same);
  return it == headers.end() ? nullptr : &it->second;
}

}  // namespace platform

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/origin.hpp"

namespace platform {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A call's arguments: a JSON object of named arguments, or raw bytes (with
// named values in the headers).
using InvokeBody = std::variant<Json, Bytes>;

// Where the frame that sent a call was loaded from.
using Origin = config::Origin;

// An answer: a JSON value, raw bytes, or one error string.
struct Answer {
  std::variant<Json, Bytes, std::string> value;

  static Answer ok(Json json) { return {std::move(json)}; }
  static Answer bytes(Bytes bytes) { return {std::move(bytes)}; }
  static Answer error(std::string message) { return {std::move(message)}; }
  bool is_error() const { return std::holds_alternative<std::string>(value); }
};

// Sends one answer back to the page. May be used from any thread; the answer
// is delivered on the main thread. A responder dropped without an answer
// answers with an error, so that no call is left waiting.
class Responder {
 public:
  using Deliver = std::function<void(Answer)>;
  using Post = std::function<void(std::function<void()>)>;

  Responder() = default;
  Responder(std::string command, Deliver deliver, Post post);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  ~Responder();

  void resolve(Json value) { send(Answer::ok(std::move(value))); }
  void resolve_bytes(Bytes bytes) { send(Answer::bytes(std::move(bytes))); }
  void reject(std::string message) { send(Answer::error(std::move(message))); }
  void send(Answer answer);

  // Drops the call without any answer (a call with a wrong bridge key).
  void abandon();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One call of the page, as a service or the command handler receives it.
struct Invocation {
  std::string command;  // the service's command name, or the host command's name
  InvokeBody body;
  Headers headers;
  std::string window_label;
  Origin origin = Origin::remote;
  Responder responder;

  // The first header of that name (case-insensitive), or none.
  const std::string* header(std::string_view name) const;
};

}  // namespace platform

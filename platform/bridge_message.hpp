#pragma once

// The JSON text that the page's bridge script posts for a call:
// {cmd, key, args, headers, url}. Any frame of the window can post any
// value, so it is read in two steps: its key first, without building
// anything, and the rest only once the key was accepted. Nothing deeper than
// a fixed limit is built, so that copying and writing a value stays within
// the stack.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/invocation.hpp"

namespace platform {

// The deepest nesting a message may have; the message object is level 1.
inline constexpr std::size_t max_message_depth = 512;

// The refusal of a message that cannot be read.
inline constexpr std::string_view malformed_message = "malformed bridge message";

// The message's key, read without building the message: none when the text
// is not one JSON object nested at most `max_message_depth` levels deep. A
// message without a string key has the empty key, which no run has.
std::optional<std::string> read_message_key(std::string_view text);

struct BridgeMessage {
  std::string command;
  Json args;  // an empty object when the message has none
  Headers headers;
  std::string url;  // the address of the frame, as its bridge script recorded it
};

// The whole message: none when the text is not a message (as for
// read_message_key) or a field has the wrong type: `cmd` a string, `args`
// any value, `headers` an object of strings, `url` a string.
std::optional<BridgeMessage> read_message(std::string_view text);

// The JSON arguments that a call with raw bytes carries as its body: none
// when the text is not JSON or is nested deeper than `max_message_depth`.
std::optional<Json> read_arguments(std::string_view text);

}  // namespace platform

#include "platform/bridge_message.hpp"

namespace platform {
namespace {

// Walks the text as a stream of parse events without building anything,
// keeping only the nesting depth and, for a message, its top-level "key";
// stops at the first event past the depth limit.
class Scan final : public nlohmann::json_sax<Json> {
 public:
  explicit Scan(bool message) : message_(message) {}

  std::string found_key;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (message_ && depth_ == 1 && in_key_member_) {
      found_key = std::move(text);
      in_key_member_ = false;
      return true;
    }
    return value();
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override {
    if (message_ && depth_ == 0) return false;  // a message is an object
    return open();
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) in_key_member_ = name == "key";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A message is never a scalar; a "key" that is not a string counts as no
  // key.
  bool value() {
    if (message_ && depth_ == 0) return false;
    if (depth_ == 1 && in_key_member_) found_key.clear();
    in_key_member_ = false;
    return true;
  }
  bool open() {
    if (depth_ == 1 && in_key_member_) found_key.clear();
    in_key_member_ = false;
    return ++depth_ <= max_message_depth;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool message_;
  std::size_t depth_ = 0;
  bool in_key_member_ = false;
};

}  // namespace

std::optional<std::string> read_message_key(std::string_view text) {
  Scan scan(true);
  if (!Json::sax_parse(text, &scan)) return std::nullopt;
  return std::move(scan.found_key);
}

std::optional<Json> read_arguments(std::string_view text) {
  Scan scan(false);
  if (!Json::sax_parse(text, &scan)) return std::nullopt;
  return Json::parse(text, nullptr, false);
}

std::optional<BridgeMessage> read_message(std::string_view text) {
  if (!read_message_key(text)) return std::nullopt;
  // Within the depth limit: the parser builds the value without recursion,
  // and what is built here can be copied and destroyed safely.
  Json message = Json::parse(text, nullptr, false);
  const auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return std::nullopt;

  BridgeMessage result;
  result.command = command->get<std::string>();
  if (const auto args = message.find("args"); args != message.end()) {
    result.args = std::move(*args);
  } else {
    result.args = Json::object();
  }
  if (const auto headers = message.find("headers"); headers != message.end()) {
    if (!headers->is_object()) return std::nullopt;
    for (auto& [name, value] : headers->items()) {
      if (!value.is_string()) return std::nullopt;
      result.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (const auto url = message.find("url"); url != message.end()) {
    if (!url->is_string()) return std::nullopt;
    result.url = url->get<std::string>();
  }
  return result;
}

}  // namespace platform

/*
 * Takes one string argument out of a call's body and words the error when it cannot.
 * take_string_argument relies on find_string_member, which tests in turn for a bytes body, a
 * missing member and a wrong type, and puts the "invalid args" prefix before whatever reason comes
 * back. On success the text is not copied: the view points into the body, which must outlive it
 * unchanged.
 */
#include "src/lib/commands/command_arguments.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace host {
namespace {

// Shortest text that reads back as the same number, without exponent, and
// with a decimal point: 100.0, 0.25, -0.0.
std::string floating_point_text(double number) {
  // Fixed notation of the longest double takes fewer than 350 characters, so the conversion cannot
  // run out of room and its error code needs no test.
  std::array<char, 512> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                 std::chars_format::fixed).ptr;
  std::string text(buffer.data(), end);
  // 100.0 converts to "100" and gains ".0", while 0.25 already has its point. Infinities and NaN
  // have no point either and must stay as words.
  if (std::isfinite(number) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// How the reason names a JSON value of the wrong type.
std::string found(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned, since a number above the signed 64-bit maximum would come out negative
    // through the branch above.
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + floating_point_text(value.get<double>()) + "`";
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::string: return "string";
    case Type::discarded: return "discarded value";
  }
  std::unreachable();
}

// The member's text, or why it cannot be taken.
std::expected<std::string_view, std::string> find_string_member(const CommandBody& body, std::string_view command,
                                                    std::string_view argument, std::string_view expected) {
  const auto* json = std::get_if<nlohmann::json>(&body);
  if (json == nullptr) {
    return std::unexpected("command " + std::string(command) + " expected a value for key " +
                           std::string(argument) + " but the IPC call used a bytes payload");
  }
  // An array or other non-object body counts as lacking the member. A member that is present but
  // null passes this test and fails below as "invalid type: null".
  const auto member = json->is_object() ? json->find(argument) : json->end();
  if (member == json->end()) {
    return std::unexpected("command " + std::string(command) + " missing required key " +
                           std::string(argument));
  }
  if (!member->is_string()) {
    return std::unexpected("invalid type: " + found(*member) + ", expected " + std::string(expected));
  }
  return std::string_view(member->get_ref<const std::string&>());
}

}  // namespace

std::expected<std::string_view, std::string> take_string_argument(const CommandBody& body,
                                                                  std::string_view command,
                                                                  std::string_view argument,
                                                                  std::string_view expected) {
  auto text = find_string_member(body, command, argument, expected);
  if (!text) {
    return std::unexpected("invalid args `" + std::string(argument) + "` for command `" +
                           std::string(command) + "`: " + text.error());
  }
  return text;
}

}  // namespace host

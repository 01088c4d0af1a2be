/*
 * Looks up a call's named arguments in its JSON body and words each failure with the argument and
 * the command. The typed getters except `value` go through `required` and `find`, so a null
 * argument counts as missing for them. An instance holds a reference to the call's command and a
 * pointer into its body, so the call must outlive it and stay in place while it is used.
 */
#include "platform/services/arguments.hpp"

#include "config/access_check.hpp"

namespace platform {

Arguments::Arguments(const Invocation& call)
    : command_(call.command), args_(std::get_if<Json>(&call.body)) {
  // A JSON body of another shape, such as an array, is treated like a body without JSON: lookups
  // then report the key as missing.
  if (args_ && !args_->is_object()) args_ = nullptr;
}

const Json* Arguments::find(std::string_view name) const {
  if (!args_) return nullptr;
  const auto it = args_->find(name);
  return it == args_->end() || it->is_null() ? nullptr : &*it;
}

std::string Arguments::invalid(std::string_view name, std::string_view reason) const {
  return config::invalid_args_message(name, command_, reason);
}

std::expected<const Json*, std::string> Arguments::required(std::string_view name) const {
  const Json* found = find(name);
  if (!found) return std::unexpected(invalid(name, "command " + command_ + " missing required key " + std::string(name)));
  return found;
}

std::expected<std::string, std::string> Arguments::text(std::string_view name) const {
  auto found = required(name);
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_string()) return std::unexpected(invalid(name, "expected a string"));
  return (*found)->get<std::string>();
}

std::expected<std::uint32_t, std::string> Arguments::id(std::string_view name) const {
  auto found = required(name);
  if (!found) return std::unexpected(found.error());
  const Json& value = **found;
  // 4294967295 passes; 4294967296, -1 and 3.0 are refused.
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > UINT32_MAX) {
    return std::unexpected(invalid(name, "expected an unsigned 32-bit integer"));
  }
  return value.get<std::uint32_t>();
}

std::expected<Json, std::string> Arguments::value(std::string_view name) const {
  // Tests for presence only, so an explicit null is handed back as a value instead of being
  // reported as missing.
  if (!args_ || !args_->contains(name)) {
    return std::unexpected(invalid(name, "command " + command_ + " missing required key " + std::string(name)));
  }
  return args_->at(name);
}

std::expected<const Json*, std::string> Arguments::object(std::string_view name) const {
  auto found = required(name);
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_object()) return std::unexpected(invalid(name, "expected an object"));
  return *found;
}

}  // namespace platform

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/invocation.hpp"

namespace platform {

// The named arguments of a call. A missing or ill-typed argument fails with
// the bridge's text: "invalid args `<name>` for command `<command>`: " and
// the reason.
class Arguments {
 public:
  explicit Arguments(const Invocation& call);

  // The argument; none when it is absent or null.
  const Json* find(std::string_view name) const;

  std::expected<std::string, std::string> text(std::string_view name) const;
  std::expected<std::uint32_t, std::string> id(std::string_view name) const;
  std::expected<Json, std::string> value(std::string_view name) const;
  std::expected<const Json*, std::string> object(std::string_view name) const;

  // The text for an argument that is present but unusable.
  std::string invalid(std::string_view name, std::string_view reason) const;

 private:
  std::expected<const Json*, std::string> required(std::string_view name) const;

  const std::string& command_;
  const Json* args_;
};

}  // namespace platform

#pragma once

#include <expected>
#include <string>

namespace platform {

// A failure of a platform operation, described in one line of English.
struct Error {
  std::string message;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace platform

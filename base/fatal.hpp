#pragma once

// Fatal errors: an unrecoverable failure writes a report on standard error
// and the failing thread abandons its work (the exception `FatalError`
// carries it up to the thread's outermost frame).

#include <exception>
#include <expected>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

// The name that stands for the calling thread in fatal-error reports.
void set_thread_report_name(std::string name);
const std::string& thread_report_name();

class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Writes the report for `message` and throws FatalError.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Writes the report only (used when the failure is raised elsewhere).
void write_fatal_report(std::string_view message, std::source_location where);

template <typename E>
std::string describe_error(const E& error) {
  if constexpr (requires { std::string_view(error); }) {
    return std::string(std::string_view(error));
  } else {
    return error.message;
  }
}

// The value of `result`, or a fatal error with the error's description.
template <typename T, typename E>
T expect(std::expected<T, E>&& result, std::source_location where = std::source_location::current()) {
  if (!result) fatal("unexpected error result: " + describe_error(result.error()), where);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The exit status of a process that ends on a fatal error.
inline constexpr int fatal_exit_status = 101;

}  // namespace base

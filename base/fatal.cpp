/*
 * Builds a report from the thread's stored name, the source location and the message, and sends it
 * to standard error. fatal() then throws FatalError, so the report is out before any unwinding
 * starts.
 */
#include "base/fatal.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace base {
namespace {

constexpr const char* backtrace_variable = "TESSALOOM_BACKTRACE";

thread_local std::string report_name = "<unnamed>";
std::atomic<bool> first_report_written{false};

bool backtrace_requested() {
  const char* value = std::getenv(backtrace_variable);
  // Unset, "0" and empty all mean no; any other value, even "false", asks for the backtrace.
  return value != nullptr && std::strcmp(value, "0") != 0 && value[0] != '\0';
}

}  // namespace

void set_thread_report_name(std::string name) { report_name = std::move(name); }

const std::string& thread_report_name() { return report_name; }

void write_fatal_report(std::string_view message, std::source_location where) {
  std::string report = "\nthread '" + report_name + "' panicked at " + where.file_name() + ":" +
                       std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n";
  report.append(message);
  report += '\n';
  // exchange returns the old value, so of several threads failing at once only one sees false and
  // can add the hint. A first report that shows a backtrace uses up that turn too.
  const bool first = !first_report_written.exchange(true);
  if (backtrace_requested()) {
    report += "stack backtrace:\n";
  } else if (first) {
    report += std::string("note: run with `") + backtrace_variable +
              "=1` environment variable to display a backtrace\n";
  }
  // Without a standard error the report is dropped.
  std::fwrite(report.data(), 1, report.size(), stderr);
  if (backtrace_requested()) {
    void* frames[64];
    // Only the 64 innermost frames are kept.
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  }
  std::fflush(stderr);
}

void fatal(std::string_view message, std::source_location where) {
  write_fatal_report(message, where);
  throw FatalError(std::string(message));
}

}  // namespace base

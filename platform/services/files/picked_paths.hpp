#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include "config/fs_scope.hpp"

namespace platform {

// The file service's own scope: it starts empty, and every folder the user
// picks in the open dialog joins it, with everything below, for the rest of
// the run. Safe from any thread.
class PickedPaths {
 public:
  void add(const std::filesystem::path& picked);

  // The file-system path test of `path` against this scope and the call's.
  std::expected<void, std::string> check(const std::filesystem::path& path, const config::PathScope& call_scope) const;

 private:
  mutable std::mutex mutex_;
  config::PathScope scope_;
};

}  // namespace platform

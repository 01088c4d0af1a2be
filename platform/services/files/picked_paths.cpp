/*
 * Puts one mutex around every use of the picked scope, so a check sees a folder being added either
 * wholly or not at all.
 */
#include "platform/services/files/picked_paths.hpp"

namespace platform {

void PickedPaths::add(const std::filesystem::path& picked) {
  std::lock_guard lock(mutex_);
  scope_.allow_picked(picked);
}

std::expected<void, std::string> PickedPaths::check(const std::filesystem::path& path,
                                                    const config::PathScope& call_scope) const {
  std::lock_guard lock(mutex_);
  return config::check_fs_path(path, scope_, call_scope);
}

}  // namespace platform

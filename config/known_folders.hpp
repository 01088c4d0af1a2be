#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace config {

// The user's folders, as the XDG base-directory and user-directory rules
// give them. A folder that cannot be determined is absent.
struct KnownFolders {
  std::optional<std::filesystem::path> home{};
  std::optional<std::filesystem::path> config{};      // roaming application data
  std::optional<std::filesystem::path> local_data{};  // local application data
  std::optional<std::filesystem::path> cache{};
  std::optional<std::filesystem::path> runtime{};
  std::optional<std::filesystem::path> temp{};
  std::optional<std::filesystem::path> executables{};
  std::optional<std::filesystem::path> fonts{};
  std::optional<std::filesystem::path> audio{};
  std::optional<std::filesystem::path> desktop{};
  std::optional<std::filesystem::path> documents{};
  std::optional<std::filesystem::path> downloads{};
  std::optional<std::filesystem::path> pictures{};
  std::optional<std::filesystem::path> public_share{};
  std::optional<std::filesystem::path> templates{};
  std::optional<std::filesystem::path> videos{};

  // From $HOME, the $XDG_* variables and the user-dirs.dirs file.
  static KnownFolders from_environment();
};

// The folder that a path variable ("$APPCONFIG", "$HOME", ...) stands for,
// with `identifier` naming the application's own folders; none when the
// word is no variable or its folder cannot be determined.
std::optional<std::filesystem::path> variable_folder(std::string_view variable, const KnownFolders& folders,
                                                     std::string_view identifier);

// Whether `word` is one of the path variables.
bool is_path_variable(std::string_view word);

}  // namespace config

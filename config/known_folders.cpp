/*
 * Finds the user's standard folders from environment variables and the user-dirs.dirs file, and
 * maps path variables such as "$HOME" to them. KnownFolders::from_environment fills a plain
 * structure in which a folder that cannot be determined stays empty. variable_folder then only
 * picks from that structure, so it reads no environment itself, and is_path_variable tells which
 * words count as variables at all.
 */
#include "config/known_folders.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

namespace config {
namespace {

namespace fs = std::filesystem;

// A relative value is treated like an unset one, so the caller's fallback applies to both.
std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// A missing folder stays missing, which lets calls be chained without a test in between.
std::optional<fs::path> below(const std::optional<fs::path>& folder, std::string_view name) {
  if (!folder) return std::nullopt;
  return *folder / name;
}

// One line of user-dirs.dirs: XDG_NAME_DIR="$HOME/Folder" or an absolute path.
std::optional<fs::path> user_dir(const std::optional<fs::path>& config, const std::optional<fs::path>& home,
                                 std::string_view key) {
  // Both folders are required, even for a line that holds an absolute path.
  if (!config || !home) return std::nullopt;
  std::ifstream file(*config / "user-dirs.dirs");
  std::string line;
  // The first well-formed line for the key decides, even if its value is unusable. A file that
  // cannot be opened yields no lines and so no folder.
  while (std::getline(file, line)) {
    const std::string prefix = std::string(key) + "=\"";
    if (!line.starts_with(prefix) || !line.ends_with('"')) continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // The 6 characters of "$HOME/" include the slash; joining "/Music" instead would replace the
    // home folder, since an absolute right side wins.
    if (value.starts_with("$HOME/")) return *home / value.substr(6);
    if (value.starts_with('/')) return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The order matters: `home` comes first because most fallbacks lie below it, and `config` and
// `local_data` must be final before the folders derived from them.
KnownFolders KnownFolders::from_environment() {
  KnownFolders folders;
  folders.home = absolute_variable("HOME");
  folders.config = absolute_variable("XDG_CONFIG_HOME");
  if (!folders.config) folders.config = below(folders.home, ".config");
  folders.local_data = absolute_variable("XDG_DATA_HOME");
  if (!folders.local_data) folders.local_data = below(folders.home, ".local/share");
  folders.cache = absolute_variable("XDG_CACHE_HOME");
  if (!folders.cache) folders.cache = below(folders.home, ".cache");
  folders.runtime = absolute_variable("XDG_RUNTIME_DIR");
  folders.temp = absolute_variable("TMPDIR");
  // The temporary folder has a fixed fallback, so it is set even when HOME is not.
  if (!folders.temp) folders.temp = fs::path("/tmp");
  folders.executables = absolute_variable("XDG_BIN_HOME");
  if (!folders.executables) folders.executables = below(folders.home, ".local/bin");
  // Follows XDG_DATA_HOME when that is set, since it builds on the final `local_data`.
  folders.fonts = below(folders.local_data, "fonts");
  // Each of these lookups opens and reads the file anew.
  folders.audio = user_dir(folders.config, folders.home, "XDG_MUSIC_DIR");
  folders.desktop = user_dir(folders.config, folders.home, "XDG_DESKTOP_DIR");
  // Among the folders looked up in the file, only the desktop has a fallback.
  if (!folders.desktop) folders.desktop = below(folders.home, "Desktop");
  folders.documents = user_dir(folders.config, folders.home, "XDG_DOCUMENTS_DIR");
  folders.downloads = user_dir(folders.config, folders.home, "XDG_DOWNLOAD_DIR");
  folders.pictures = user_dir(folders.config, folders.home, "XDG_PICTURES_DIR");
  folders.public_share = user_dir(folders.config, folders.home, "XDG_PUBLICSHARE_DIR");
  folders.templates = user_dir(folders.config, folders.home, "XDG_TEMPLATES_DIR");
  folders.videos = user_dir(folders.config, folders.home, "XDG_VIDEOS_DIR");
  return folders;
}

std::optional<fs::path> variable_folder(std::string_view variable, const KnownFolders& folders,
                                        std::string_view identifier) {
  // With the local data folder "/home/u/.local/share", "$APPLOG" gives that folder, then the
  // identifier, then "logs".
  const auto app = [&](const std::optional<fs::path>& base) { return below(base, identifier); };
  if (variable == "$APPCONFIG" || variable == "$APPDATA") return app(folders.config);
  if (variable == "$APPLOCALDATA" || variable == "$APPCACHE") return app(folders.local_data);
  if (variable == "$APPLOG") return below(app(folders.local_data), "logs");
  if (variable == "$AUDIO") return folders.audio;
  if (variable == "$CACHE") return folders.cache;
  if (variable == "$CONFIG") return folders.config;
  if (variable == "$DATA" || variable == "$LOCALDATA") return folders.local_data;
  if (variable == "$DESKTOP") return folders.desktop;
  if (variable == "$DOCUMENT") return folders.documents;
  if (variable == "$DOWNLOAD") return folders.downloads;
  if (variable == "$EXE") return folders.executables;
  if (variable == "$FONT") return folders.fonts;
  if (variable == "$HOME") return folders.home;
  if (variable == "$PICTURE") return folders.pictures;
  if (variable == "$PUBLIC") return folders.public_share;
  if (variable == "$RUNTIME") return folders.runtime;
  if (variable == "$TEMP") return folders.temp;
  if (variable == "$TEMPLATE") return folders.templates;
  if (variable == "$VIDEO") return folders.videos;
  return std::nullopt;  // "$RESOURCE": the program has no resource folder of its own
}

// This list and variable_folder must be kept in step. FsScopeEntry::read takes a word missing here
// as an ordinary path component, while a word that is listed but has no folder gives an entry
// without a path.
bool is_path_variable(std::string_view word) {
  constexpr std::array variables{
      std::string_view("$APPCONFIG"), std::string_view("$APPDATA"), std::string_view("$APPLOCALDATA"),
      std::string_view("$APPCACHE"),  std::string_view("$APPLOG"),  std::string_view("$AUDIO"),
      std::string_view("$CACHE"),     std::string_view("$CONFIG"),  std::string_view("$DATA"),
      std::string_view("$LOCALDATA"), std::string_view("$DESKTOP"), std::string_view("$DOCUMENT"),
      std::string_view("$DOWNLOAD"),  std::string_view("$EXE"),     std::string_view("$FONT"),
      std::string_view("$HOME"),      std::string_view("$PICTURE"), std::string_view("$PUBLIC"),
      std::string_view("$RESOURCE"),  std::string_view("$RUNTIME"), std::string_view("$TEMP"),
      std::string_view("$TEMPLATE"),  std::string_view("$VIDEO"),
  };
  for (const auto variable : variables) {
    // The whole word must be equal, in the same letter case: "$HOMES" and "$home" are not
    // variables.
    if (variable == word) return true;
  }
  return false;
}

}  // namespace config

/*
 * Builds the program and arguments that start a downloaded installer, and turns the arguments into
 * a single Windows parameter string. `installer_command` picks the layout by the kind of installer
 * and keeps the arguments as separate entries; `windows_parameter_text` joins them later and
 * quotes each one unless it is marked verbatim.
 */
#include "platform/services/updater/installer_command.hpp"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// The two kinds of installer take different switches for the same mode. With the basic interface,
// the second kind needs none and gets an empty list.
std::vector<CommandArgument> mode_arguments(InstallerKind kind, config::InstallMode mode) {
  using config::InstallMode;
  if (kind == InstallerKind::windows_installer) {
    switch (mode) {
      case InstallMode::basic_ui:
        return {{"/qb+"}};
      case InstallMode::passive:
        return {{"/passive"}};
      case InstallMode::quiet:
        return {{"/quiet"}};
    }
  }
  switch (mode) {
    case InstallMode::basic_ui:
      return {};
    case InstallMode::passive:
      return {{"/P"}, {"/R"}};
    case InstallMode::quiet:
      return {{"/S"}, {"/R"}};
  }
  return {};
}

// With a known system root the full path is used, which leaves no search for the program by name.
// Separators at the end are dropped first, so "C:\Windows\" gives
// "C:\Windows\System32\msiexec.exe".
std::string msiexec_path(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  std::string folder = *system_root;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder + "\\System32\\msiexec.exe";
}

// LAUNCHAPPARGS="<arguments>": the own arguments as a command line, inside
// the property's quotes with their own quotes doubled.
CommandArgument launch_app_arguments(std::span<const std::string> own_arguments) {
  // Quoting happens twice. The arguments --open and "a b" (one argument with a space) first become
  // the line --open "a b", and then LAUNCHAPPARGS="--open ""a b""".
  std::string line;
  for (const auto& argument : own_arguments) {
    if (!line.empty()) line += ' ';
    line += quote_windows_argument(argument);
  }
  std::string text = "LAUNCHAPPARGS=\"";
  for (const char c : line) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  text += '"';
  // Marked verbatim because the quotes are already in place; quoting the text again would escape
  // them.
  return {std::move(text), true};
}

}  // namespace

InstallerCommand installer_command(InstallerKind kind, const std::string& installer, config::InstallMode mode,
                                   std::span<const std::string> own_arguments,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::string>& system_root) {
  InstallerCommand command;
  auto& arguments = command.arguments;
  const auto append = [&arguments](std::span<const std::string> texts) {
    for (const auto& text : texts) arguments.push_back({text});
  };
  if (kind == InstallerKind::windows_installer) {
    command.program = msiexec_path(system_root);
    arguments.push_back({"/i"});
    arguments.push_back({installer});
    std::ranges::move(mode_arguments(kind, mode), std::back_inserter(arguments));
    arguments.push_back({"/promptrestart"});
    append(installer_args);
    arguments.push_back({"AUTOLAUNCHAPP=True"});
    arguments.push_back(launch_app_arguments(own_arguments));
    return command;
  }
  command.program = installer;
  arguments = mode_arguments(kind, mode);
  arguments.push_back({"/UPDATE"});
  arguments.push_back({"/ARGS"});
  // The own arguments come directly after /ARGS, and the extra installer arguments after those.
  append(own_arguments);
  append(installer_args);
  return command;
}

std::string quote_windows_argument(std::string_view argument) {
  // An empty argument must be quoted, or it would vanish from the joined line. Backslashes alone
  // need no quotes.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  // Backslashes are held back until the next character is known, because they are special only
  // before a quote. For a\"b the one held back becomes three, giving "a\\\"b"; before other
  // characters they are written unchanged.
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Before the closing quote they are doubled too.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// Gives the arguments only; the program is not part of the text.
std::string windows_parameter_text(const InstallerCommand& command) {
  std::string text;
  for (const auto& argument : command.arguments) {
    if (!text.empty()) text += ' ';
    text += argument.verbatim ? argument.text : quote_windows_argument(argument.text);
  }
  return text;
}

}  // namespace platform

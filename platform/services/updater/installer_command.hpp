#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/install_mode.hpp"

namespace platform {

// What a downloaded installer is.
enum class InstallerKind {
  executable,         // a Windows program (".exe")
  windows_installer,  // a Windows Installer package (".msi")
  linux_program,      // an ELF program
};

// One argument of the started program.
struct CommandArgument {
  std::string text;
  // On Windows: written into the parameter text as it stands, since it
  // carries its own quotes; otherwise quoted where needed.
  bool verbatim = false;

  bool operator==(const CommandArgument&) const = default;
};

// The program that is handed the update, with its arguments in order.
struct InstallerCommand {
  std::string program;
  std::vector<CommandArgument> arguments;
};

// What the installer is started with:
// - an executable or Linux program: itself, with the mode's arguments
//   ("/P", "/R" passive; "/S", "/R" quiet; none for basicUi), "/UPDATE",
//   "/ARGS", the running process's own arguments, the configured installer
//   arguments;
// - a Windows Installer package: msiexec.exe from the System32 folder of
//   `system_root` (plain "msiexec.exe" without one), with "/i", the package,
//   the mode's argument ("/qb+", "/passive", "/quiet"), "/promptrestart",
//   the installer arguments, "AUTOLAUNCHAPP=True" and
//   LAUNCHAPPARGS="<own arguments>", those quoted for the command line and
//   their double quotes doubled.
InstallerCommand installer_command(InstallerKind kind, const std::string& installer, config::InstallMode mode,
                                   std::span<const std::string> own_arguments,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::string>& system_root);

// An argument as a Windows command line carries it, so that the program's
// parser (CommandLineToArgvW's rules) reads it back as one argument: as it
// stands when it has no blank, tab, line break or double quote and is not
// empty, otherwise between double quotes with backslashes doubled where
// they precede a quote.
std::string quote_windows_argument(std::string_view argument);

// The arguments joined by single blanks, each quoted where needed unless
// verbatim: the parameter text a Windows program is started with.
std::string windows_parameter_text(const InstallerCommand& command);

}  // namespace platform

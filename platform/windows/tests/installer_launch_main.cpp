// The installer hand-over under Wine: each installer kind and install mode
// is started through ShellExecuteW as the updater starts it, with a program
// that records its command line in place of the installer (and of msiexec,
// found through SYSTEMROOT), from folders whose names hold blanks. Started
// with the own arguments "--flag" and "two words". Built with mingw-w64,
// where no test framework exists.
//   installer_launch_tests.exe <record_command_line.exe> --flag "two words"
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/shell_execute_installer.hpp"

namespace fs = std::filesystem;
using config::InstallMode;
using platform::InstallerKind;

namespace {

// Checks go on after a failure; this count decides the exit code at the end.
int failures = 0;

void expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// Brackets keep empty items and blanks visible: {"", "a b"} is shown as [][a b].
template <typename T>
std::string shown(const std::vector<T>& items) {
  std::string text;
  for (const auto& item : items) text += "[" + item + "]";
  return text;
}

// The lines the recorder wrote: the command line, then each argument.
std::vector<std::string> wait_for_record(const fs::path& record) {
  // The shell does not wait for the started program to end, so its record is polled for, up to 30
  // s. The recorder moves the finished file into place, so a file that exists is complete. After a
  // timeout the stream fails to open and the result is empty.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream file(record, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

struct Case {
  const char* name;
  InstallerKind kind;
  InstallMode mode;
  bool with_own_arguments;
  std::vector<std::string> installer_args;
  std::string parameters;              // the exact parameter text
  std::vector<std::string> arguments;  // as the started program splits them; empty: not compared
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path recorder = argv[1];
  const std::vector<std::string> own = platform::windows_backend::own_arguments();
  // own_arguments() has already left out the program, so the first entry is the recorder's path;
  // the argc check above makes sure there is one.
  const std::vector<std::string> own_arguments(own.begin() + 1, own.end());  // after the recorder's path
  expect(own_arguments == std::vector<std::string>{"--flag", "two words"}, "own arguments " + shown(own_arguments));

  const fs::path base = fs::temp_directory_path() / "tessaloom launch test";
  const fs::path folder = base / "Tessaloom-1.2.0-updater-a1b2c3";
  const fs::path root = base / "system root";
  fs::create_directories(folder);
  fs::create_directories(root / "System32");
  const fs::path exe = folder / "Tessaloom-1.2.0-installer.exe";
  const fs::path msi = folder / "Tessaloom-1.2.0-installer.msi";
  fs::copy_file(recorder, exe, fs::copy_options::overwrite_existing);
  // A copy of the recorder takes the place of msiexec.exe under the folder that SYSTEMROOT will
  // name, so the msi cases start it and not the system's own.
  fs::copy_file(recorder, root / "System32" / "msiexec.exe", fs::copy_options::overwrite_existing);
  // The recorder never opens the package, so its content does not matter.
  std::ofstream(msi) << "a package";
  const fs::path record = base / "record.txt";
  // The recorder inherits this environment and finds its output path there, so the variable has to
  // be set before the first launch.
  SetEnvironmentVariableW(L"TESSALOOM_COMMAND_LINE_RECORD", record.wstring().c_str());
  SetEnvironmentVariableW(L"SYSTEMROOT", root.wstring().c_str());

  const std::string package = msi.string();
  const Case cases[] = {
      {"exe basicUi",
       InstallerKind::executable,
       InstallMode::basic_ui,
       false,
       {},
       "/UPDATE /ARGS",
       {"/UPDATE", "/ARGS"}},
      {"exe passive",
       InstallerKind::executable,
       InstallMode::passive,
       true,
       {},
       "/P /R /UPDATE /ARGS --flag \"two words\"",
       {"/P", "/R", "/UPDATE", "/ARGS", "--flag", "two words"}},
      {"exe quiet",
       InstallerKind::executable,
       InstallMode::quiet,
       false,
       {},
       "/S /R /UPDATE /ARGS",
       {"/S", "/R", "/UPDATE", "/ARGS"}},
      // Arguments that need quotes and escapes arrive as they were.
      {"exe with installer arguments",
       InstallerKind::executable,
       InstallMode::basic_ui,
       false,
       {"", "say \"hi\"", "a\\\"b", "C:\\dir with blank\\", "tab\there", "C:\\plain\\"},
       "/UPDATE /ARGS \"\" \"say \\\"hi\\\"\" \"a\\\\\\\"b\" \"C:\\dir with blank\\\\\" \"tab\there\" C:\\plain\\",
       {"/UPDATE", "/ARGS", "", "say \"hi\"", "a\\\"b", "C:\\dir with blank\\", "tab\there", "C:\\plain\\"}},
      {"msi basicUi",
       InstallerKind::windows_installer,
       InstallMode::basic_ui,
       false,
       {},
       "/i \"" + package + "\" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"",
       {"/i", package, "/qb+", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS="}},
      {"msi passive",
       InstallerKind::windows_installer,
       InstallMode::passive,
       true,
       {},
       "/i \"" + package + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--flag \"\"two words\"\"\"",
       {}},
      {"msi quiet",
       InstallerKind::windows_installer,
       InstallMode::quiet,
       false,
       {},
       "/i \"" + package + "\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"",
       {"/i", package, "/quiet", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS="}},
  };
  for (const auto& c : cases) {
    // A record left by the case before would end the wait at once with the wrong lines.
    fs::remove(record);
    const std::vector<std::string> none;
    const auto command = platform::installer_command(c.kind, (c.kind == InstallerKind::executable ? exe : msi).string(),
                                                     c.mode, c.with_own_arguments ? own_arguments : none,
                                                     c.installer_args, platform::windows_backend::system_root());
    const std::string parameters = platform::windows_parameter_text(command);
    // Compared before the launch, so a wrongly built text is told apart from one changed on the
    // way to the program.
    expect(parameters == c.parameters, std::string(c.name) + ": parameter text " + parameters);
    platform::windows_backend::shell_execute_installer(command);

    const auto lines = wait_for_record(record);
    // The first two lines are the command line and the program's path; the code below indexes
    // both.
    if (lines.size() < 2) {
      expect(false, std::string(c.name) + ": the program was not started (its record has " +
                        std::to_string(lines.size()) + " lines)");
      continue;
    }
    const fs::path started = lines[1];
    const fs::path program = c.kind == InstallerKind::executable ? exe : root / "System32" / "msiexec.exe";
    // Compares the files themselves, so another spelling of the same path passes, while another
    // copy of the recorder does not.
    expect(fs::equivalent(started, program), std::string(c.name) + ": started " + lines[1]);
    // Only the end is compared, because the program's path in front of it is written by the shell.
    expect(lines[0].ends_with(" " + c.parameters), std::string(c.name) + ": command line " + lines[0]);
    const std::vector<std::string> arguments(lines.begin() + 2, lines.end());
    if (!c.arguments.empty()) {
      expect(arguments == c.arguments, std::string(c.name) + ": arguments " + shown(arguments));
    }
  }

  // Null removes the variable, so system_root() gives none and the command falls back to the bare
  // name, which is checked but not started. This comes last, since the msi cases need the
  // variable.
  SetEnvironmentVariableW(L"SYSTEMROOT", nullptr);
  const auto plain = platform::installer_command(InstallerKind::windows_installer, package, InstallMode::basic_ui, {},
                                                 {}, platform::windows_backend::system_root());
  expect(plain.program == "msiexec.exe", "without SYSTEMROOT: " + plain.program);

  fs::remove_all(base);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}

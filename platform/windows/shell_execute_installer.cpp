/*
 * Starts an installer through the Windows shell and reads the process's environment and arguments.
 * Callers deal in UTF-8 and Windows in UTF-16, so strings pass through widen or narrow on their
 * way.
 */
#include "platform/windows/shell_execute_installer.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace platform::windows_backend {
namespace {

// The first call only measures, the second fills. Empty text returns early because
// MultiByteToWideChar fails for a length of 0.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(const wchar_t* text) {
  // With -1 the size includes the terminating NUL: "ab" gives 3, an empty text 1, a failure 0.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

}  // namespace

void shell_execute_installer(const InstallerCommand& command) {
  const std::wstring program = widen(command.program);
  const std::wstring parameters = widen(windows_parameter_text(command));
  constexpr int show_command = 5;  // SW_SHOW
  ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, show_command);
}

std::optional<std::string> system_root() {
  const DWORD size = GetEnvironmentVariableW(L"SYSTEMROOT", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", value.data(), size);
  // The first call counted the NUL, this length does not: C:\Windows gives 11, then 10.
  value.resize(length);
  return narrow(value.c_str());
}

std::vector<std::string> own_arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> own;
  // A failed split gives null and thus an empty list; LocalFree accepts null.
  for (int i = 1; arguments && i < count; ++i) own.push_back(narrow(arguments[i]));
  LocalFree(arguments);
  return own;
}

}  // namespace platform::windows_backend

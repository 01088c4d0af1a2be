// A stand-in installer for the launcher's tests under Wine: writes the
// command line it was started with, then the arguments as the system's
// parser splits it, one per line (UTF-8), to the file that the environment
// variable TESSALOOM_COMMAND_LINE_RECORD names. The file appears whole.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

}  // namespace

int main() {
  wchar_t record[MAX_PATH];
  if (GetEnvironmentVariableW(L"TESSALOOM_COMMAND_LINE_RECORD", record, MAX_PATH) == 0) return 2;
  const std::wstring part = std::wstring(record) + L".part";
  {
    std::ofstream out(std::filesystem::path(part), std::ios::binary);
    const wchar_t* line = GetCommandLineW();
    out << narrow(line) << "\n";
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line, &count);
    for (int i = 0; i < count; ++i) out << narrow(arguments[i]) << "\n";
    LocalFree(arguments);
  }
  return MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The cookie file kept between runs: one cookie a line in the Netscape
// format that curl reads and lists. Only persistent cookies are written;
// session cookies end with the run. The file is readable by the user alone
// and replaced whole, so a crash leaves the old or the new one.
class HttpCookieJar {
 public:
  explicit HttpCookieJar(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // The cookie lines of the file; none when it is missing or unreadable.
  std::vector<std::string> load();

  // Writes the persistent cookies among `lines` when they differ from the
  // file's as last loaded or saved. Answers false when the write failed.
  bool save(const std::vector<std::string>& lines);

 private:
  std::filesystem::path file_;
  std::vector<std::string> saved_;
};

}  // namespace platform

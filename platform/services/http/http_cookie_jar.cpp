/*
 * Loads cookie lines from a file and writes back only those with an expiry, by way of a temporary
 * file renamed over the old one. Both directions share saved_, the persistent lines last known to
 * be on disk, which lets a save that changes nothing skip the write. Loading should come first:
 * until then saved_ is empty, and saving no cookies would leave an older file as it is.
 */
#include "platform/services/http/http_cookie_jar.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "base/read_file.hpp"

namespace platform {
namespace {

// A Netscape cookie line: domain, subdomains flag, path, secure flag,
// expiry (0 for a session cookie), name, value; separated by tabs.
bool is_persistent(const std::string& line) {
  std::size_t field = 0;
  std::size_t start = 0;
  // Four tabs are passed, so start lands on the fifth field, the expiry. A line with too few tabs
  // counts as a session cookie.
  while (field < 4) {
    start = line.find('\t', start);
    if (start == std::string::npos) return false;
    ++start;
    ++field;
  }
  const auto end = line.find('\t', start);
  if (end == std::string::npos) return false;
  const std::string_view expiry(line.data() + start, end - start);
  return !expiry.empty() && expiry != "0";
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

std::vector<std::string> persistent(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const auto& line : lines) {
    if (is_persistent(line)) kept.push_back(line);
  }
  return kept;
}

}  // namespace

std::vector<std::string> HttpCookieJar::load() {
  std::vector<std::string> lines;
  std::istringstream in(base::read_file(file_).value_or(""));
  for (std::string line; std::getline(in, line);) {
    // A line starting with "#HttpOnly_" is a cookie despite its "#"; other such lines are
    // comments.
    if (!line.empty() && (!line.starts_with('#') || line.starts_with("#HttpOnly_"))) lines.push_back(line);
  }
  saved_ = persistent(lines);
  return lines;
}

bool HttpCookieJar::save(const std::vector<std::string>& lines) {
  std::vector<std::string> kept = persistent(lines);
  if (kept == saved_) return true;

  std::error_code error;
  const auto folder = file_.parent_path();
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const auto& line : kept) text += line + '\n';

  const std::string temporary = file_.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // An earlier file of that name may have had wider permissions.
  const bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  // The close stands first so that it happens whatever failed before, and the rename last so that
  // only fully synced text replaces the old file.
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Updated only after the rename, so a failed save is tried again next time.
  saved_ = std::move(kept);
  return true;
}

}  // namespace platform

#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace platform {

// Opens things with the desktop's default application (GIO on Linux; a
// stand-in in tests), without a shell or command line. `done` is called
// once, on the main thread, with the outcome of the launch. Used on the
// main thread.
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  virtual void open_path(const std::filesystem::path& path, std::move_only_function<void(Result<>)> done) = 0;
  virtual void open_url(const std::string& url, std::move_only_function<void(Result<>)> done) = 0;
};

}  // namespace platform

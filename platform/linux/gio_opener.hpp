#pragma once

#include "platform/services/system_opener.hpp"

namespace platform::linux_backend {

// Opens files, folders and addresses with the desktop's default
// application through GIO's launch of a URI; no shell is involved.
class GioOpener final : public SystemOpener {
 public:
  void open_path(const std::filesystem::path& path, std::move_only_function<void(Result<>)> done) override;
  void open_url(const std::string& url, std::move_only_function<void(Result<>)> done) override;
};

}  // namespace platform::linux_backend

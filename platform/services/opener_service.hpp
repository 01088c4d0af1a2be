#pragma once

#include <memory>

#include "platform/service.hpp"
#include "platform/services/system_opener.hpp"
#include "platform/services/worker_pool.hpp"

namespace platform {

// The opener: "open_path" opens a file or folder with its default
// application once the path (and the program, if the call names one)
// passes the opener's scope. Its page script hands clicks on outside links
// to the opener's URL command.
class OpenerService final : public Service {
 public:
  explicit OpenerService(std::unique_ptr<SystemOpener> opener);

  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  void invoke(App& app, Invocation call) override;

 private:
  std::unique_ptr<SystemOpener> opener_;
  WorkerPool checks_{"opener", 1};  // the scope test reads the file system
};

}  // namespace platform

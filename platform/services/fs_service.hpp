#pragma once

#include <memory>
#include <vector>

#include "config/permission_table.hpp"
#include "platform/service.hpp"
#include "platform/services/picked_paths.hpp"
#include "platform/services/worker_pool.hpp"

namespace platform {

// The file service: "exists", "mkdir" and "write_file" (raw bytes, the path
// percent-encoded in the header "path", the write options as JSON in the
// header "options": `createNew` creates the file exclusively, otherwise it
// is replaced whole). Every path is refused when it has a ".." component
// and then tested against the call's scope and the service's own
// (`picked`); the work runs on worker threads.
class FsService final : public Service {
 public:
  explicit FsService(std::shared_ptr<const PickedPaths> picked);

  std::string_view name() const override { return "fs"; }
  void invoke(App& app, Invocation call) override;

 private:
  void run(App& app, Invocation& call, const std::vector<config::CommandGrant>& grants) const;

  std::shared_ptr<const PickedPaths> picked_;
  WorkerPool workers_{4};
};

}  // namespace platform

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "config/permission_table.hpp"
#include "platform/service.hpp"
#include "platform/services/files/picked_paths.hpp"
#include "platform/services/http/response_bodies.hpp"
#include "platform/services/worker_pool.hpp"

namespace platform {

// The file service: "exists", "stat" and "lstat" (what is at the path,
// following a link or not: `{isFile, isDirectory, isSymlink, size}`, null
// when nothing is there), "mkdir" and "write_file" (raw bytes, the path
// percent-encoded in the header "path", the write options as JSON in the
// header "options": `createNew` creates the file exclusively, otherwise it
// is replaced whole; `responseBody`, the id of an answer of the HTTP
// service whose body the page has not read, takes the place of the bytes,
// which must then be empty: the body is written as it arrives, and the file
// appears only once it came whole). Every path is refused when it has a
// ".." component and then tested against the call's scope and the
// service's own (`picked`), and the file is opened, before a byte of a
// response body is taken; the work runs on worker threads.
class FsService final : public Service {
 public:
  FsService(std::shared_ptr<const PickedPaths> picked, std::shared_ptr<ResponseBodies> bodies);

  std::string_view name() const override { return "fs"; }
  void invoke(App& app, Invocation call) override;

 private:
  // `asker_present`: whether the page that made the call, as it arrived, is
  // still shown.
  void run(App& app, Invocation& call, const std::vector<config::CommandGrant>& grants,
           std::function<bool()> asker_present);

  std::shared_ptr<const PickedPaths> picked_;
  std::shared_ptr<ResponseBodies> bodies_;
  WorkerPool workers_{"fs", 4};
};

}  // namespace platform

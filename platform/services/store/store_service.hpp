#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/service.hpp"
#include "platform/services/store/store_file.hpp"
#include "platform/services/worker_pool.hpp"

namespace platform {

// The key-value store: JSON files below the roaming application-data folder
// (on Linux $XDG_CONFIG_HOME, else ~/.config) in the sub-folder named after
// the application identifier. A file is opened once per process and named
// by a resource id from then on; nothing reaches the disk but through
// "save", and every open file is saved again at the orderly exit. Commands
// run one after the other on a worker thread, in the order they arrive. At
// start the temporaries that saves of an ended run left in the folder are
// removed.
class StoreService final : public Service {
 public:
  // `folder` replaces the application-data folder (tests).
  explicit StoreService(std::optional<std::filesystem::path> folder = std::nullopt);

  std::string_view name() const override { return "store"; }
  Result<> setup(App& app) override;
  void invoke(App& app, Invocation call) override;
  void on_exit(App& app) override;

 private:
  using Rid = std::uint32_t;

  void run(Invocation& call);
  Rid open(const std::filesystem::path& path);
  std::shared_ptr<StoreFile> file(Rid rid);

  std::optional<std::filesystem::path> folder_;
  std::mutex mutex_;  // guards the two maps below
  std::map<Rid, std::shared_ptr<StoreFile>> files_;
  std::map<std::filesystem::path, Rid> rids_;
  Rid next_rid_ = 1;
  WorkerPool worker_{"store", 1};
};

}  // namespace platform

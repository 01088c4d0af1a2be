#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/updater_settings.hpp"
#include "platform/channel.hpp"
#include "platform/service.hpp"
#include "platform/services/http/http_proxy.hpp"
#include "platform/services/updater/installer_command.hpp"
#include "platform/services/updater/release_manifest.hpp"
#include "platform/services/updater/update_http.hpp"
#include "platform/services/updater/update_installer.hpp"

namespace platform {

// What the updater needs of the system it runs on.
struct UpdaterSystem {
  UpdateTarget target = UpdateTarget::linux;
  std::string target_name;                 // "{{target}}": "linux", "windows"
  std::string arch;                        // "{{arch}}": "x86_64"
  std::vector<std::string> own_arguments;  // the running process's, without the program
  std::optional<std::string> system_root;  // where msiexec.exe is found (Windows)
  // Hands the installer to the system to start; its result is not looked at.
  std::function<void(const InstallerCommand&)> start_installer;
  // Ends the process at once with the status, without the orderly exit.
  std::function<void(int)> end_process;
};

struct UpdaterServiceOptions {
  UpdaterSystem system{};
  std::string_view root_certificates{};
  HttpProxySettings proxies = HttpProxySettings::from_environment(environment_variable);
  std::filesystem::path temp_root = std::filesystem::temp_directory_path();
  // The most bytes of a download held in memory; also the most an archive
  // may unpack to.
  std::size_t max_payload_bytes = std::size_t{512} << 20;
  // The most bytes of a release manifest.
  std::size_t max_manifest_bytes = std::size_t{2} << 20;
  // A check or download that receives no byte for this long fails.
  std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
  // A check whose answer takes longer than this, the connection included,
  // fails.
  std::chrono::milliseconds check_time_limit{std::chrono::minutes(2)};
  // A download slower than this fails.
  UpdateSpeedFloor download_speed_floor{};
};

// The updater, "plugin:updater|<command>", with its settings from the
// configuration's plugin settings under "updater":
//
//   check {allowDowngrades: true}
//     Asks each endpoint in turn (GET, Accept: application/json) for a
//     release manifest. 204 answers null; another status outside 200-299
//     passes to the next endpoint; a manifest that offers a version other
//     than the running one answers {rid, currentVersion, version, date,
//     body, rawJson}, else null. Fails with the reading or network error, or
//     "Could not fetch a valid release JSON from the remote"; an answer
//     larger than `max_manifest_bytes` fails with "the updater response is
//     larger than <n> bytes".
//   download_and_install {onEvent: channel, rid}
//     Downloads the update of `rid` (Accept: application/octet-stream) with
//     {event: "Started", data: {contentLength}}, {event: "Progress", data:
//     {chunkLength}} at most every 100 ms with the bytes received since the
//     one before (the last one before "Finished", so that they add up to
//     the download) and {event: "Finished"} on the channel, tests its
//     minisign signature against the configured key, writes the installer
//     (nothing is written before the signature has passed; an archive
//     unpacks to at most `max_payload_bytes` and 5000 files and folders),
//     starts it and ends the process with status 0 at once: open store
//     files are not saved. Fails, before the hand-over, with the failure's
//     text. One download runs at a time: a later one waits until the one
//     under way has ended.
//
// Each call runs on a thread of its own ("updater"). A transfer that
// receives no byte for `stall_limit` fails with "no data from <url> for
// 60 s"; a check that takes longer than `check_time_limit` with "the answer
// from <url> took longer than 120 s"; a download under
// `download_speed_floor` with "less than 1024 bytes/s from <url> for 60 s".
// The orderly exit stops the transfers under way.
class UpdaterService final : public Service {
 public:
  explicit UpdaterService(UpdaterServiceOptions options);
  ~UpdaterService() override;

  std::string_view name() const override { return "updater"; }
  Result<> setup(App& app) override;
  void invoke(App& app, Invocation call) override;
  void on_exit(App& app) override;

 private:
  // An update that a check offered, until it is downloaded.
  struct OfferedUpdate {
    std::string version;
    std::string url;
    std::string signature;
  };

  void check(App& app, Invocation call);
  void download_and_install(App& app, Invocation call);
  std::expected<std::optional<ReleaseManifest>, std::string> find_update(const config::UpdaterSettings& settings,
                                                                         const config::SemanticVersion& running) const;
  std::expected<Bytes, std::string> download(const OfferedUpdate& update, const Channel& channel) const;
  void install(const config::UpdaterSettings& settings, const std::string& product_name, const OfferedUpdate& update,
               Bytes payload, Responder responder);

  // Runs `work` on a thread of its own.
  void start(std::move_only_function<void()> work);
  void stop();

  UpdaterServiceOptions options_;
  UpdateHttpSettings http_;
  std::expected<config::UpdaterSettings, std::string> settings_ = std::unexpected("the updater is not set up");

  std::mutex mutex_;
  std::mutex download_mutex_;
  std::map<std::uint32_t, OfferedUpdate> offered_;
  std::uint32_t next_rid_ = 1;
  std::atomic<bool> stopping_{false};
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace platform

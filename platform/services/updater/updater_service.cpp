/*
 * Answers the page's calls to look for an update and to install one, each on a detached thread. A
 * check stores what it found in offered_ under a new rid; a later download call takes that entry
 * out, fetches the bytes, verifies them and hands the installer over. mutex_ guards offered_,
 * next_rid_ and running_ for short steps, while download_mutex_ is held for a whole download with
 * its hand-over. stopping_ ends work early, and stop() waits for running_ to reach zero, because
 * the threads use the service's members.
 */
#include "platform/services/updater/updater_service.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "config/access_check.hpp"
#include "platform/app.hpp"
#include "base/named_thread.hpp"
#include "platform/services/arguments.hpp"
#include "platform/services/http/http_reason_phrase.hpp"
#include "platform/services/updater/minisign.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Progress messages of a download come at most this often, each with the
// bytes received since the one before.
constexpr auto progress_interval = std::chrono::milliseconds(100);

bool is_success(long status) { return status >= 200 && status <= 299; }

Json update_info(std::uint32_t rid, const config::SemanticVersion& running, const ReleaseManifest& manifest) {
  const auto or_null = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return {{"rid", rid},
          {"currentVersion", running.to_string()},
          {"version", manifest.version.to_string()},
          {"date", or_null(manifest.date)},
          {"body", or_null(manifest.notes)},
          {"rawJson", manifest.raw}};
}

}  // namespace

// http_ reads options_, not the parameter, which has been moved from by then. This works because
// options_ is declared first and so is built first.
UpdaterService::UpdaterService(UpdaterServiceOptions options)
    : options_(std::move(options)), http_{options_.root_certificates, options_.proxies} {}

// The threads are detached, so nothing else keeps the members alive until they end. Stopping again
// after on_exit() is harmless: it waits only for work still counted.
UpdaterService::~UpdaterService() { stop(); }

Result<> UpdaterService::setup(App& app) {
  const auto& plugins = app.context().config.plugins;
  const auto entry = plugins.find("updater");
  // Settings that cannot be used fail every call with the reason.
  if (entry == plugins.end()) {
    settings_ = std::unexpected("Updater does not have any endpoints set.");
  } else {
    settings_ = config::read_updater_settings(entry->second);
  }
  return {};
}

void UpdaterService::on_exit(App&) { stop(); }

void UpdaterService::invoke(App& app, Invocation call) {
  if (call.command == "check") {
    check(app, std::move(call));
  } else if (call.command == "download_and_install") {
    download_and_install(app, std::move(call));
  } else {
    call.responder.reject(config::command_not_found("plugin:updater|" + call.command));
  }
}

void UpdaterService::check(App& app, Invocation call) {
  const Arguments args(call);
  const Json* allow = args.find("allowDowngrades");
  if (!allow || !allow->is_boolean() || !allow->get<bool>()) {
    // Only the rule the page uses is built: any other version is an update.
    return call.responder.reject(args.invalid("allowDowngrades", "only checks that allow downgrades are supported"));
  }
  if (!settings_) return call.responder.reject(settings_.error());
  start([this, settings = *settings_, running = app.context().product.version,
         responder = std::move(call.responder)]() mutable {
    auto found = find_update(settings, running);
    if (!found) return responder.reject(std::move(found.error()));
    if (!*found) return responder.resolve(nullptr);
    std::uint32_t rid = 0;
    {
      // Checks can run side by side, so the number and its entry are made under one lock. Two
      // checks that find the same version get two rids, such as 1 and 2, each good for one
      // download.
      std::lock_guard lock(mutex_);
      rid = next_rid_++;
      offered_.emplace(rid, OfferedUpdate{(*found)->version.to_string(), (*found)->url, (*found)->signature});
    }
    responder.resolve(update_info(rid, running, **found));
  });
}

// Asks the endpoints in order until one settles the matter: a 204 or a readable manifest ends the
// search, even if that manifest offers no update. Errors are remembered instead of returned, so
// that a later endpoint can still succeed; if none does, the last one remembered is the result. A
// network error followed by a status 500 gives the network error, while two 500s give the general
// text.
std::expected<std::optional<ReleaseManifest>, std::string> UpdaterService::find_update(
    const config::UpdaterSettings& settings, const config::SemanticVersion& running) const {
  const auto& system = options_.system;
  const std::string platform_key = system.target_name + "-" + system.arch;
  const std::size_t limit = options_.max_manifest_bytes;
  const std::string too_large = "the updater response is larger than " + std::to_string(limit) + " bytes";
  std::optional<std::string> kept_error;
  for (const auto& endpoint : settings.endpoints) {
    std::string body;
    auto head = run_update_get(
        http_, {.url = config::fill_endpoint(endpoint, system.target_name, system.arch, running),
                .accept = "application/json",
                .https_only = !settings.dangerous_insecure_transport_protocol,
                .stop = &stopping_,
                .stall_limit = options_.stall_limit,
                .time_limit = options_.check_time_limit,
                .head = [&](const UpdateHttpHead& head) -> std::optional<std::string> {
                  const auto length = head.content_length();
                  // Refuses by the announced length before the body is collected. The count in the
                  // piece callback is still needed, since the length may be absent.
                  if (length && *length > limit) return too_large;
                  return std::nullopt;
                },
                .piece = [&](std::span<const std::uint8_t> piece) -> std::optional<std::string> {
                  // body stays within limit, so the subtraction cannot wrap. With a limit of
                  // 2097152 and 2097000 bytes held, a piece of 152 bytes is taken and one of 153
                  // refused.
                  if (piece.size() > limit - body.size()) return too_large;
                  body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                  return std::nullopt;
                }});
    if (!head) {
      kept_error = std::move(head.error());
      continue;
    }
    if (head->status == 204) return std::nullopt;
    if (!is_success(head->status)) continue;
    auto manifest = read_release_manifest(body, platform_key);
    if (!manifest) {
      kept_error = std::move(manifest.error());
      continue;
    }
    if (!offers_update(running, manifest->version)) return std::nullopt;
    return std::move(*manifest);
  }
  if (kept_error) return std::unexpected(std::move(*kept_error));
  return std::unexpected("Could not fetch a valid release JSON from the remote");
}

// Checks the arguments and settings before it takes the offer, so a call with a bad channel leaves
// its rid usable.
void UpdaterService::download_and_install(App& app, Invocation call) {
  const Arguments args(call);
  const auto rid = args.id("rid");
  if (!rid) return call.responder.reject(rid.error());
  const Json* on_event = args.find("onEvent");
  auto channel = on_event ? Channel::from_argument(app, call, *on_event) : std::nullopt;
  if (!channel) return call.responder.reject(args.invalid("onEvent", "expected a channel"));
  if (!settings_) return call.responder.reject(settings_.error());
  std::optional<OfferedUpdate> update;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = offered_.find(*rid); it != offered_.end()) {
      // Taking the entry out makes a rid good for one attempt: a second call with it is refused
      // even after a failed download, and the page must check again.
      update = std::move(it->second);
      offered_.erase(it);
    }
  }
  // mutex_ has been released by now, as it must be: start() locks it again, and std::mutex is not
  // recursive.
  if (!update) return call.responder.reject("resource id " + std::to_string(*rid) + " is invalid");

  start([this, settings = *settings_, product_name = app.context().product.name, update = std::move(*update),
         channel = std::move(*channel), responder = std::move(call.responder)]() mutable {
    // One download at a time, with its hand-over: a later one waits until
    // the one under way has ended, so that one payload at most is held.
    std::lock_guard one_at_a_time(download_mutex_);
    if (stopping_) return responder.reject(std::string(update_stopped));
    auto payload = download(update, channel);
    if (!payload) return responder.reject(std::move(payload.error()));
    install(settings, product_name, update, std::move(*payload), std::move(responder));
  });
}

// Collects the payload in memory and reports on the channel as it grows. The two callbacks share
// the locals below and rely on the head coming before the first piece, since it sets the length
// that "Started" reports.
std::expected<Bytes, std::string> UpdaterService::download(const OfferedUpdate& update, const Channel& channel) const {
  const std::size_t limit = options_.max_payload_bytes;
  const std::string too_large = "the update is larger than " + std::to_string(limit) + " bytes";
  Bytes payload;
  std::optional<std::uint64_t> content_length;
  bool started = false;
  std::uint64_t unsent = 0;  // received, not yet in a Progress message
  std::optional<Clock::time_point> last_progress;
  const auto send_progress = [&] {
    channel.send({{"event", "Progress"}, {"data", {{"chunkLength", unsent}}}});
    unsent = 0;
    last_progress = Clock::now();
  };
  auto head = run_update_get(
      http_, {.url = update.url,
              .accept = "application/octet-stream",
              .https_only = false,  // the signature decides whether the bytes are trusted
              .stop = &stopping_,
              .stall_limit = options_.stall_limit,
              .speed_floor = options_.download_speed_floor,
              .head = [&](const UpdateHttpHead& head) -> std::optional<std::string> {
                if (!is_success(head.status)) {
                  return "Download request failed with status: " + std::to_string(head.status) + " " +
                         std::string(http_reason_phrase(head.status));
                }
                content_length = head.content_length();
                if (content_length && *content_length > limit) return too_large;
                // Reached only with a length within limit, so the cast loses nothing and an
                // oversized announcement reserves no memory.
                if (content_length) payload.reserve(static_cast<std::size_t>(*content_length));
                return std::nullopt;
              },
              .piece = [&](std::span<const std::uint8_t> piece) -> std::optional<std::string> {
                if (!started) {
                  started = true;
                  channel.send({{"event", "Started"},
                                {"data", {{"contentLength", content_length ? Json(*content_length) : Json(nullptr)}}}});
                }
                if (piece.size() > limit - payload.size()) return too_large;
                payload.insert(payload.end(), piece.begin(), piece.end());
                unsent += piece.size();
                // last_progress is empty at first, so the first piece is reported at once. With
                // pieces of 1000 bytes at 0, 40, 80 and 120 ms, messages go out at 0 ms with 1000
                // and at 120 ms with 3000.
                if (!last_progress || Clock::now() - *last_progress >= progress_interval) send_progress();
                return std::nullopt;
              }});
  if (!head) return std::unexpected(std::move(head.error()));
  // Reports what came in after the last message. If 500 more bytes end that example at 130 ms,
  // they are sent here, and the chunk lengths add up to 4500.
  if (unsent > 0) send_progress();
  // Tells the page that the bytes are in, not that they are accepted: the signature is tested
  // afterwards, and the call can still be rejected.
  channel.send({{"event", "Finished"}});
  return payload;
}

void UpdaterService::install(const config::UpdaterSettings& settings, const std::string& product_name,
                             const OfferedUpdate& update, Bytes payload, Responder responder) {
  if (auto verified = verify_minisign(payload, settings.pubkey, update.signature); !verified) {
    return responder.reject(std::move(verified.error()));
  }
  // No hand-over once the orderly exit has begun (it saves the stores,
  // which the hand-over's end would skip).
  if (stopping_) return responder.reject(std::string(update_stopped));
  const auto& system = options_.system;
  const auto installer =
      write_installer(payload, system.target,
                      {.temp_root = options_.temp_root, .product_name = product_name, .version = update.version},
                      {.max_bytes = options_.max_payload_bytes});
  if (!installer) return responder.reject(installer.error());
  payload = {};
  system.start_installer(installer_command(installer->kind, installer->path.string(), settings.install_mode,
                                           system.own_arguments, settings.installer_args, system.system_root));
  system.end_process(0);
  // Only a stand-in system that does not end the process gets here.
  responder.resolve(nullptr);
}

void UpdaterService::start(std::move_only_function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Counted before the thread exists, so that stop() cannot miss one that has been created but
    // has not run yet.
    ++running_;
  }
  try {
    std::thread([this, work = std::move(work)]() mutable {
      base::enter_named_thread("updater");
      work();
      work = nullptr;  // answers nothing more after this point
      // Held until notify_all() has returned: without the lock, stop() could see zero and let the
      // members be destroyed while this thread still uses idle_.
      std::lock_guard lock(mutex_);
      --running_;
      idle_.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the work is dropped, and its responder answers the page
    // with an error.
    std::lock_guard lock(mutex_);
    --running_;
  }
}

void UpdaterService::stop() {
  // Set before the wait, because the transfers watch this flag and a download queued behind
  // another reads it when its turn comes. Otherwise the wait could last as long as all of them.
  stopping_ = true;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace platform

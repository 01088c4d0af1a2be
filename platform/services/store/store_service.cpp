/*
 * Answers the store commands by mapping resource ids to `StoreFile` objects. `invoke` only queues
 * a command; the worker runs it in `run`, where "load" hands out an id through `open` and the
 * later commands find their file by that id. `files_` and `rids_` grow together and lose no entry,
 * so an id stays valid as long as the service. `setup` has to come before the first "load", since
 * it fills in a folder that the constructor was not given.
 */
#include "platform/services/store/store_service.hpp"

#include <algorithm>

#include "config/access_check.hpp"
#include "config/known_folders.hpp"
#include "platform/app.hpp"
#include "platform/bridge_message.hpp"
#include "platform/json_depth.hpp"
#include "platform/services/arguments.hpp"
#include "platform/services/files/replace_file.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A store file is named relative to the store's folder and stays inside it;
// a NUL byte would end the name early for the system.
bool stays_inside(const fs::path& path) {
  // A path with a root must not get through: appending an absolute path with `/` would replace the
  // store's folder instead of extending it.
  if (path.empty() || path.has_root_path() || path.native().contains('\0')) return false;
  for (const auto& part : path) {
    // Whole parts are compared, so a file called "..a" passes, while "a/../b.json" is refused
    // although it would end up inside.
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

StoreService::StoreService(std::optional<fs::path> folder) : folder_(std::move(folder)) {}

Result<> StoreService::setup(App& app) {
  if (!folder_) {
    // A folder that is still unknown after this does not fail the setup; "load" and "get_store"
    // reject with a message instead.
    folder_ = config::variable_folder("$APPCONFIG", config::KnownFolders::from_environment(),
                                      app.context().config.identifier);
  }
  // Belongs before the first save, whose own temporary would match the same name pattern.
  if (folder_) remove_stale_temporaries(*folder_);
  return {};
}

void StoreService::invoke(App&, Invocation call) {
  // The task uses `this`. `worker_` is the last member and so is destroyed first, while the maps
  // still exist.
  worker_.submit([this, call = std::move(call)]() mutable { run(call); });
}

void StoreService::on_exit(App&) {
  // The queue is drained before `mutex_` is taken, because queued commands lock it themselves and
  // their changes should be part of the saves below.
  worker_.drain();
  std::lock_guard lock(mutex_);
  for (const auto& [rid, file] : files_) {
    // Not reported: the exit goes on whatever happens here.
    [[maybe_unused]] const auto saved = file->save();
  }
}

// Expects a normalized path, since the map would treat "./a.json" and "a.json" as two files. The
// lock is held while the file is read, so one path cannot end up with two `StoreFile` objects.
StoreService::Rid StoreService::open(const fs::path& path) {
  std::lock_guard lock(mutex_);
  if (const auto it = rids_.find(path); it != rids_.end()) return it->second;
  const Rid rid = next_rid_++;
  files_.emplace(rid, std::make_shared<StoreFile>(path));
  rids_.emplace(path, rid);
  return rid;
}

// The shared pointer lets the caller work on the file after `mutex_` is released.
std::shared_ptr<StoreFile> StoreService::file(Rid rid) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(rid);
  return it == files_.end() ? nullptr : it->second;
}

void StoreService::run(Invocation& call) {
  const Arguments args(call);
  auto& responder = call.responder;
  const std::string& command = call.command;
  static constexpr std::string_view known[] = {"load", "get_store", "get",  "set",    "delete",  "has",    "clear",
                                               "reset", "keys",      "values", "entries", "length", "reload", "save"};
  // Tested before the arguments, so an unknown command is reported as such and not as a missing
  // `rid`. The end of this method relies on it too: a name listed here without a branch of its own
  // would be carried out as "save".
  if (std::ranges::find(known, command) == std::end(known)) {
    return responder.reject(config::command_not_found("plugin:store|" + command));
  }

  if (command == "load" || command == "get_store") {
    auto path = args.text("path");
    if (!path) return responder.reject(path.error());
    if (!stays_inside(*path)) {
      return responder.reject(args.invalid("path", "a store file is named by a relative path without `..`"));
    }
    if (!folder_) return responder.reject("the application's data folder cannot be determined");
    const fs::path full = (*folder_ / *path).lexically_normal();
    // `open` locks `mutex_` itself, so this branch has to return before the lock below.
    // "get_store" only looks the path up and answers null for a file that was not loaded.
    if (command == "load") return responder.resolve(open(full));
    std::lock_guard lock(mutex_);
    const auto it = rids_.find(full);
    return responder.resolve(it == rids_.end() ? Json(nullptr) : Json(it->second));
  }

  auto rid = args.id("rid");
  if (!rid) return responder.reject(rid.error());
  const auto store = file(*rid);
  if (!store) return responder.reject("resource id " + std::to_string(*rid) + " is invalid");

  const auto key = [&]() { return args.text("key"); };
  if (command == "get") {
    auto name = key();
    if (!name) return responder.reject(name.error());
    auto value = store->get(*name);
    // The second element tells whether the key exists: a stored null gives [null,true], a missing
    // key [null,false].
    return responder.resolve(value ? Json::array({std::move(*value), true}) : Json::array({nullptr, false}));
  }
  if (command == "set") {
    auto name = key();
    if (!name) return responder.reject(name.error());
    // A value may nest as deeply as a bridge message; a deeper one is
    // refused before any copy of it.
    if (const Json* given = args.find("value"); given && nests_deeper_than(*given, max_message_depth)) {
      return responder.reject(
          args.invalid("value", "nested deeper than " + std::to_string(max_message_depth) + " levels"));
    }
    auto value = args.value("value");
    if (!value) return responder.reject(value.error());
    store->set(*name, std::move(*value));
    return responder.resolve(nullptr);
  }
  if (command == "delete" || command == "has") {
    auto name = key();
    if (!name) return responder.reject(name.error());
    return responder.resolve(command == "delete" ? store->remove(*name) : store->has(*name));
  }
  // No default values are kept here, so "reset" empties the map just as "clear" does.
  if (command == "clear" || command == "reset") {
    store->clear();
    return responder.resolve(nullptr);
  }
  if (command == "keys") return responder.resolve(store->keys());
  if (command == "values") return responder.resolve(store->values());
  if (command == "entries") return responder.resolve(store->entries());
  if (command == "length") return responder.resolve(store->length());
  if (command == "reload") {
    store->reload();
    return responder.resolve(nullptr);
  }
  // "save"
  auto saved = store->save();
  if (!saved) return responder.reject(saved.error().message);
  responder.resolve(nullptr);
}

}  // namespace platform

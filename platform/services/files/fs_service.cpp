/*
 * Runs the page's file commands on worker threads. `invoke` collects what belongs to the moment of
 * the call, its grants and the presence of its page, and queues `run`. That reads the path, checks
 * it against the combined scopes and only then carries out the command. Most commands are answered
 * before `run` returns; a write fed by an HTTP answer is settled later, by a callback that the
 * body writer calls.
 */
#include "platform/services/files/fs_service.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "config/access_check.hpp"
#include "config/fs_scope.hpp"
#include "config/url.hpp"
#include "platform/app.hpp"
#include "platform/services/arguments.hpp"
#include "platform/services/files/body_to_file.hpp"
#include "platform/services/call_grants.hpp"
#include "platform/services/files/replace_file.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Reads a path argument. Beyond the platform's own rule, a ".." between
// backslashes is refused too: the page builds paths for a system where the
// backslash separates folders, and a path is refused alike everywhere.
std::expected<fs::path, std::string> read_path(std::string_view text) {
  auto path = config::read_path_argument(text);
  if (!path) return path;
  const std::string written = path->string();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = written.find_first_of("/\\", start);
    // Compares whole components, with either slash as separator. In "a\..\b" the second one starts
    // at 2 and ends at 4, equals ".." and is refused, while "a..b" is a single component and
    // passes.
    if (written.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) {
      return std::unexpected(std::string(config::traversal_refusal));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path;
}

// Joins the command scopes of the grants that let this call through with the global scope of "fs".
// If either cannot be read, the error is returned and the call is refused, not run with half a
// scope.
std::expected<config::PathScope, std::string> call_scope(const App& app,
                                                         const std::vector<config::CommandGrant>& grants) {
  const auto& table = app.context().permissions;
  auto command = table.command_scope_for<config::FsScopeEntry>(grants);
  if (!command) return std::unexpected(command.error());
  auto global = table.global_scope_for<config::FsScopeEntry>("fs");
  if (!global) return std::unexpected(global.error());
  return config::fs_call_scope(**global, *command);
}

struct WriteOptions {
  bool create_new = false;
  std::optional<std::uint64_t> response_body;
};

// The write options of "write_file", a JSON object in the header "options";
// of its members only `createNew` (create the file exclusively) and
// `responseBody` (the id of an answer whose body takes the place of the
// bytes) are read.
std::expected<WriteOptions, std::string> read_write_options(const Invocation& call) {
  const std::string* header = call.header("options");
  if (!header) return WriteOptions{};
  // Parsing without exceptions turns malformed text into a discarded value, which is not an
  // object, so the next check refuses both cases. A call without the header has already received
  // the defaults.
  const Json options = Json::parse(*header, nullptr, false);
  if (!options.is_object()) return std::unexpected(std::string("expected a JSON object of write options"));
  WriteOptions read;
  if (const auto flag = options.find("createNew"); flag != options.end() && !flag->is_null()) {
    if (!flag->is_boolean()) return std::unexpected(std::string("`createNew` must be a boolean"));
    read.create_new = flag->get<bool>();
  }
  if (const auto body = options.find("responseBody"); body != options.end() && !body->is_null()) {
    // A parsed 7 is unsigned and passes; -1 and 7.0 are refused. Null counts as absent, as it does
    // for `createNew`.
    if (!body->is_number_unsigned()) return std::unexpected(std::string("`responseBody` must be a resource id"));
    read.response_body = body->get<std::uint64_t>();
  }
  return read;
}

}  // namespace

FsService::FsService(std::shared_ptr<const PickedPaths> picked, std::shared_ptr<ResponseBodies> bodies)
    : picked_(std::move(picked)), bodies_(std::move(bodies)) {}

void FsService::invoke(App& app, Invocation call) {
  auto grants = call_grants(app, call, name());
  // Taken before the work is queued: by the time a worker runs, the window may already show
  // another page, which would then be mistaken for the asker.
  auto asker_present = app.channel_data().presence_of_current_page(call.window_label);
  // The task holds `this` and `app` without owning them, so both must outlive the queued work. The
  // call is moved in, and `run` works on the task's own copy.
  workers_.submit([this, &app, call = std::move(call), grants = std::move(grants),
                   asker_present = std::move(asker_present)]() mutable {
    run(app, call, grants, std::move(asker_present));
  });
}

void FsService::run(App& app, Invocation& call, const std::vector<config::CommandGrant>& grants,
                    std::function<bool()> asker_present) {
  auto& responder = call.responder;
  const std::string& command = call.command;
  // Unknown commands end here, before any argument is read. The last part of `run` relies on this:
  // what is left after the other branches must be "write_file", so a new command needs both an
  // entry here and a branch of its own.
  if (command != "exists" && command != "stat" && command != "lstat" && command != "mkdir" &&
      command != "write_file") {
    return responder.reject(config::command_not_found("plugin:fs|" + command));
  }

  // The path: a named argument, or for raw bytes the header "path".
  const Arguments args(call);
  std::expected<fs::path, std::string> path;
  WriteOptions write_options;
  if (command == "write_file") {
    if (!std::holds_alternative<Bytes>(call.body)) return responder.reject("write_file expects the file's raw bytes");
    const std::string* header = call.header("path");
    if (!header) return responder.reject("missing file path");
    auto options = read_write_options(call);
    if (!options) return responder.reject(args.invalid("options", options.error()));
    write_options = *options;
    if (write_options.response_body && !std::get<Bytes>(call.body).empty()) {
      return responder.reject(args.invalid("options", "the bytes come from `responseBody`, so the call carries none"));
    }
    // Decoding comes first so that the path is judged in its final form: "/a/%2e%2e/b" becomes
    // "/a/../b" and is refused.
    path = read_path(config::percent_decode(*header));
  } else {
    auto text = args.text("path");
    if (!text) return responder.reject(text.error());
    path = read_path(*text);
  }
  if (!path) return responder.reject(args.invalid("path", path.error()));

  auto scope = call_scope(app, grants);
  if (!scope) return responder.reject(scope.error());
  // Must stay ahead of the branches below, since each of them touches the file system with this
  // path.
  if (auto allowed = picked_->check(*path, *scope); !allowed) return responder.reject(allowed.error());

  if (command == "exists") {
    struct stat metadata{};
    // stat follows links, so a dangling link answers false. So does any other failure, such as a
    // parent folder that may not be searched.
    return responder.resolve(::stat(path->c_str(), &metadata) == 0);
  }
  if (command == "stat" || command == "lstat") {
    struct stat metadata{};
    if ((command == "stat" ? ::stat(path->c_str(), &metadata) : ::lstat(path->c_str(), &metadata)) != 0) {
      // errno is saved at once because later calls may overwrite it. ENOTDIR counts as nothing
      // there too: it is what "/a/file/x" gives when "/a/file" is a regular file.
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) return responder.resolve(nullptr);
      return responder.reject("failed to read the metadata of path: " + path->string() +
                              " with error: " + os_error_text(error));
    }
    // `isSymlink` can be true only for "lstat", as stat describes what the link points to.
    return responder.resolve(Json{{"isFile", S_ISREG(metadata.st_mode)},
                                  {"isDirectory", S_ISDIR(metadata.st_mode)},
                                  {"isSymlink", S_ISLNK(metadata.st_mode)},
                                  {"size", static_cast<std::uint64_t>(metadata.st_size)}});
  }
  if (command == "mkdir") {
    const Json* options = args.find("options");
    // `contains` has to come first: operator[] on a const object requires the key to exist.
    // Options that are not an object count as not recursive, while a `recursive` of another type,
    // null included, is refused.
    const Json* recursive_flag = options && options->is_object() && options->contains("recursive")
                                     ? &(*options)["recursive"]
                                     : nullptr;
    if (recursive_flag && !recursive_flag->is_boolean()) {
      return responder.reject(args.invalid("options", "`recursive` must be a boolean"));
    }
    const bool recursive = recursive_flag && recursive_flag->get<bool>();
    std::error_code error;
    if (recursive) {
      // A directory that already exists is no error here, whereas the plain mkdir below fails with
      // EEXIST and rejects the call.
      fs::create_directories(*path, error);
    } else if (::mkdir(path->c_str(), 0777) != 0) {
      error = std::error_code(errno, std::generic_category());
    }
    if (error) {
      return responder.reject("failed to create directory at path: " + path->string() +
                              " with error: " + os_error_text(error.value()));
    }
    return responder.resolve(nullptr);
  }
  auto file = write_options.create_new ? FileWrite::create_new(*path) : FileWrite::replace(*path);
  if (!file) return responder.reject(write_failure_text(path->string(), file.error()));
  if (!write_options.response_body) {
    const auto& bytes = std::get<Bytes>(call.body);
    auto written = file->write(bytes);
    // Commits only after a successful write; a failure of either step reaches the same rejection.
    if (written) written = file->commit();
    if (!written) return responder.reject(write_failure_text(path->string(), written.error()));
    return responder.resolve(nullptr);
  }
  // The responder moves into this callback, so from here on the call is answered only through it
  // and `call.responder` must not be used again.
  auto done = [responder = std::move(responder)](std::expected<void, std::string> written) mutable {
    if (written) return responder.resolve(nullptr);
    responder.reject(std::move(written.error()));
  };
  // Writing goes on after `run` has returned, on this same worker pool, so the callback shares
  // ownership of the bodies instead of pointing into this frame.
  auto sink = write_body_to_file(std::move(*file), path->string(), workers_,
                                 [bodies = bodies_] { bodies->reader_took_bytes(); }, std::move(asker_present),
                                 std::move(done));
  // When the read cannot start, nothing else would end the sink and the page would wait without an
  // answer. Ending it with an error makes a worker abandon the file and call `done`, which rejects
  // the call.
  if (!bodies_->read(*write_options.response_body, sink)) sink.end("the HTTP service is not running");
}

}  // namespace platform

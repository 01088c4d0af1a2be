/*
 * Tests the file commands from the page's call down to the disk: a test sends a command through
 * the TestApp, compares the answer text, which starts with "ok" or "error", and then often looks
 * at the folder itself. FsFixture keeps the temporary folder, the picked scope, the app and the
 * service together. `write_file` travels differently from the other commands: its bytes are the
 * body of the call, while the percent-encoded path and the JSON options go in headers. Only the
 * scope test swaps in the narrow permission table.
 */
#include "platform/services/files/fs_service.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "platform/services/tests/temp_folder.hpp"
#include "platform/services/tests/test_app.hpp"

namespace platform {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::TestApp;
using testing::text_of;
using testing::write_text;

// What the page's encodeURIComponent makes of `text`.
std::string uri_component(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // A negative char is not allowed in isalnum and would index `digits` wrongly after the shift.
    // The two UTF-8 bytes C3 BC of "ü" become "%C3%BC".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0xf];
    }
  }
  return out;
}

constexpr std::string_view traversal = "unsafe path: cannot traverse directory, rewrite the path without the use of `../`";

// A permission table that grants the service's commands only below one folder.
class NarrowGrants {
 public:
  explicit NarrowGrants(std::string allowed) : pattern_(std::move(allowed)) {
    // The order matters: `member_` is made from `pattern_`, and `allow_` from `member_`.
    member_[0] = {"path", config::ScopeValue::text(pattern_)};
    allow_[0] = config::ScopeValue::map(member_);
  }

  config::AppContext context() const {
    config::ResolvedPermissions resolved;
    for (const char* command : {"exists", "stat", "lstat", "mkdir", "write_file"}) {
      config::CommandGrant grant;
      grant.window_patterns.push_back(*config::GlobPattern::compile("main"));
      // Ties the grant to the entry 1 of `command_scopes` set after the loop, so the five commands
      // share one scope.
      grant.scope_id = 1;
      resolved.allowed_commands[std::string("plugin:fs|") + command].push_back(std::move(grant));
    }
    resolved.command_scopes[1] = config::CommandScope{allow_, {}};
    auto context = fake::test_context();
    context.permissions = config::PermissionTable({}, std::move(resolved));
    return context;
  }

 private:
  std::string pattern_;
  config::ScopeMember member_[1];
  config::ScopeValue allow_[1];
};

struct FsFixture {
  TempFolder folder;
  // Shared with the service, so that a test can add a folder while the service is in use. It must
  // stay above `fs`, whose initializer reads it.
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
  TestApp app;
  FsService fs{picked, std::make_shared<ResponseBodies>()};

  FsFixture() = default;
  explicit FsFixture(config::AppContext context) : app(std::move(context)) {}

  std::string call(const std::string& command, Json args) { return text_of(app.call(fs, command, std::move(args))); }
  std::string exists(const std::string& path) { return call("exists", {{"path", path}}); }
  // Without `options` no such header is sent at all, which is a different case from sending "{}".
  std::string write(const std::string& path, const std::string& text, std::optional<std::string> options = {}) {
    Headers headers{{"path", uri_component(path)}};
    if (options) headers.emplace_back("options", *options);
    return text_of(app.call_bytes(fs, "write_file", Bytes(text.begin(), text.end()), std::move(headers)));
  }
};

TEST(FsService, RefusesParentFolderComponentsBeforeTheScope) {
  FsFixture f;
  const std::string base = f.folder.path().string();
  // A real file with two dots inside its name, so that one accepted path answers true and not
  // merely without an error.
  write_text(f.folder / "a..b", "x");
  struct Case {
    std::string path;
    bool refused;
  };
  // Two dots count only as a whole component, with `/` and `\` both taken as separators and a file
  // URL decoded first. So `/x\..` is refused, while "a..b", "..." and "x.." are ordinary names.
  // The path through "/x/../a..b" is refused although it would lead back to the existing file:
  // nothing is normalized first.
  const Case cases[] = {
      {"..", true},
      {base + "/..", true},
      {base + "/../etc", true},
      {base + "/x/../a..b", true},
      {base + "\\..\\etc", true},
      {base + "/x\\..", true},
      {"file://" + base + "/%2E%2E%2Fetc", true},
      {base + "/a..b", false},
      {base + "/...", false},
      {base + "/..hidden", false},
      {base + "/x..", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string exists = f.exists(c.path);
    if (!c.refused) {
      EXPECT_TRUE(exists.starts_with("ok ")) << exists;
      continue;
    }
    // The wording tells which check refused: the argument check says "invalid args", where the
    // scope would say "forbidden path".
    EXPECT_EQ(exists, "error invalid args `path` for command `exists`: " + std::string(traversal));
    for (const std::string command : {"stat", "lstat"}) {
      EXPECT_EQ(f.call(command, {{"path", c.path}}),
                "error invalid args `path` for command `" + command + "`: " + std::string(traversal));
    }
    EXPECT_EQ(f.call("mkdir", {{"path", c.path + "/sub"}, {"options", {{"recursive", true}}}}),
              "error invalid args `path` for command `mkdir`: " + std::string(traversal));
    EXPECT_EQ(f.write(c.path + "/file", "x"),
              "error invalid args `path` for command `write_file`: " + std::string(traversal));
  }
  EXPECT_EQ(f.exists(base + "/a..b"), "ok true");
  EXPECT_EQ(f.exists(base + "/..."), "ok false");
  // Neither the refused mkdir calls nor the refused writes created anything in the folder.
  EXPECT_EQ(f.folder.names(), std::vector<std::string>{"a..b"});
}

TEST(FsService, RefusesAPathWithANulByteAsAnInvalidArgument) {
  FsFixture f;
  write_text(f.folder / "a", "old");
  const std::string base = f.folder.path().string();
  // The length 5 is needed because a plain literal would end at the NUL. A system call would stop
  // there too and see the path of the existing file "a".
  const std::string nul = base + std::string("/a\0/x", 5);
  const std::string refusal = "a path must not contain a NUL byte";
  EXPECT_EQ(f.exists(nul), "error invalid args `path` for command `exists`: " + refusal);
  EXPECT_EQ(f.call("stat", {{"path", nul}}), "error invalid args `path` for command `stat`: " + refusal);
  EXPECT_EQ(f.call("lstat", {{"path", nul}}), "error invalid args `path` for command `lstat`: " + refusal);
  EXPECT_EQ(f.call("mkdir", {{"path", base + std::string("/b\0", 3)}}),
            "error invalid args `path` for command `mkdir`: " + refusal);
  // The "%00" is joined on after the encoding and becomes a NUL only when the service decodes the
  // header.
  EXPECT_EQ(text_of(f.app.call_bytes(f.fs, "write_file", Bytes{'n'}, {{"path", uri_component(base) + "%2Fa%00.jpg"}})),
            "error invalid args `path` for command `write_file`: " + refusal);
  // Had the path been cut at the NUL and opened, the file would now hold "n".
  EXPECT_EQ(read_text(f.folder / "a"), "old");
  EXPECT_EQ(f.folder.names(), std::vector<std::string>{"a"});
}

TEST(FsService, TestsEveryPathAgainstTheScope) {
  TempFolder root;
  std::filesystem::create_directory(root / "allowed");
  // Declared before the fixture, so it outlives the app whose permission table was made from its
  // members.
  NarrowGrants grants((root / "allowed/**").string());
  FsFixture f(grants.context());
  const std::string inside = (root / "allowed/photo.jpg").string();
  const std::string outside = (root / "elsewhere/photo.jpg").string();

  EXPECT_EQ(f.exists(inside), "ok false");
  EXPECT_EQ(f.write(inside, "x"), "ok null");
  // Nothing exists at this path, yet the answer is the refusal and not "ok false": the scope is
  // asked before the disk, so a page cannot learn what lies outside it.
  EXPECT_EQ(f.exists(outside), "error forbidden path: " + outside);
  EXPECT_EQ(f.call("stat", {{"path", outside}}), "error forbidden path: " + outside);
  EXPECT_EQ(f.call("lstat", {{"path", outside}}), "error forbidden path: " + outside);
  EXPECT_EQ(f.call("mkdir", {{"path", (root / "elsewhere").string()}, {"options", {{"recursive", true}}}}),
            "error forbidden path: " + (root / "elsewhere").string());
  EXPECT_EQ(f.write(outside, "x"), "error forbidden path: " + outside);
  // The recursive mkdir would have made this folder if the refusal had come too late.
  EXPECT_FALSE(std::filesystem::exists(root / "elsewhere"));

  // A folder that the user picks joins the service's own scope.
  f.picked->add(root / "elsewhere");
  // The call's scope still covers only "allowed", so the picked scope alone lets this through. It
  // covers the picked folder itself as well as what is below it.
  EXPECT_EQ(f.call("mkdir", {{"path", (root / "elsewhere").string()}, {"options", {{"recursive", true}}}}),
            "ok null");
  // Relies on the folder made by the call before, since a write makes no missing parents.
  EXPECT_EQ(f.write(outside, "x"), "ok null");
}

TEST(FsService, ExistsAnswersWhetherMetadataCanBeRead) {
  FsFixture f;
  write_text(f.folder / "file", "x");
  std::filesystem::create_directory(f.folder / "folder");
  std::filesystem::create_symlink(f.folder / "missing", f.folder / "dangling");
  EXPECT_EQ(f.exists((f.folder / "file").string()), "ok true");
  EXPECT_EQ(f.exists((f.folder / "folder").string()), "ok true");
  EXPECT_EQ(f.exists((f.folder / "missing").string()), "ok false");
  // A file in the middle of the path gives ENOTDIR, which counts as not there and not as an error.
  EXPECT_EQ(f.exists((f.folder / "file/below").string()), "ok false");
  // The link is followed, so what counts is its missing target and not the link.
  EXPECT_EQ(f.exists((f.folder / "dangling").string()), "ok false");
  EXPECT_EQ(f.call("exists", Json::object()),
            "error invalid args `path` for command `exists`: command exists missing required key path");
}

TEST(FsService, StatAndLstatTellWhatIsAtThePath) {
  FsFixture f;
  write_text(f.folder / "file", "four");
  std::filesystem::create_directory(f.folder / "folder");
  std::filesystem::create_symlink(f.folder / "file", f.folder / "to file");
  std::filesystem::create_symlink(f.folder / "folder", f.folder / "to folder");
  std::filesystem::create_symlink(f.folder / "missing", f.folder / "dangling");
  // A link to itself: following it fails with ELOOP, while reading the link alone works, so `stat`
  // and `lstat` must differ.
  std::filesystem::create_symlink(f.folder / "loop", f.folder / "loop");
  const std::string file = R"({"isDirectory":false,"isFile":true,"isSymlink":false,"size":4})";
  // The size of a folder depends on the file system, so the expected text takes it from the
  // system.
  struct stat folder_metadata{};
  ::stat((f.folder / "folder").c_str(), &folder_metadata);
  const std::string folder = R"({"isDirectory":true,"isFile":false,"isSymlink":false,"size":)" +
                             std::to_string(folder_metadata.st_size) + "}";
  // The size of a link is the length of the path stored in it: a link to "/tmp/x/file" has size
  // 11.
  const auto link = [](const std::filesystem::path& target) {
    return R"({"isDirectory":false,"isFile":false,"isSymlink":true,"size":)" + std::to_string(target.string().size()) +
           "}";
  };
  const std::string loop = (f.folder / "loop").string();
  struct Case {
    std::string name;
    std::string stat;
    std::string lstat;
  };
  // A path with nothing there answers null, also when a file stands where a folder is needed.
  // Other failures, such as the loop, are errors. The two commands part ways only at links.
  const Case cases[] = {
      {"file", "ok " + file, "ok " + file},
      {"folder", "ok " + folder, "ok " + folder},
      {"missing", "ok null", "ok null"},
      {"file/below", "ok null", "ok null"},
      {"to file", "ok " + file, "ok " + link(f.folder / "file")},
      {"to folder", "ok " + folder, "ok " + link(f.folder / "folder")},
      {"dangling", "ok null", "ok " + link(f.folder / "missing")},
      {"loop",
       "error failed to read the metadata of path: " + loop + " with error: Too many levels of symbolic links (os error 40)",
       "ok " + link(f.folder / "loop")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (f.folder / c.name).string();
    EXPECT_EQ(f.call("stat", {{"path", path}}), c.stat);
    EXPECT_EQ(f.call("lstat", {{"path", path}}), c.lstat);
  }
  EXPECT_EQ(f.call("stat", Json::object()),
            "error invalid args `path` for command `stat`: command stat missing required key path");
}

TEST(FsService, MakesFoldersWithTheirParents) {
  FsFixture f;
  // On Linux a backslash is an ordinary character in a name, so the middle folder must keep it.
  // Only the test for parent folders treats it as a separator.
  const auto deep = f.folder / "Kunde" / "\\Tessaloom" / "2024";
  const Json recursive = {{"recursive", true}};
  EXPECT_EQ(f.call("mkdir", {{"path", deep.string()}, {"options", recursive}}), "ok null");
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // With `recursive`, a folder that already exists is a success, so the same call can be repeated.
  EXPECT_EQ(f.call("mkdir", {{"path", deep.string()}, {"options", recursive}}), "ok null");

  write_text(f.folder / "file", "x");
  const auto file = (f.folder / "file").string();
  EXPECT_EQ(f.call("mkdir", {{"path", file}, {"options", recursive}}),
            "error failed to create directory at path: " + file + " with error: Not a directory (os error 20)");
  // Without `recursive`, the same existing folder is an error.
  EXPECT_EQ(f.call("mkdir", {{"path", deep.string()}}),
            "error failed to create directory at path: " + deep.string() + " with error: File exists (os error 17)");
}

TEST(FsService, WritesFilesWhole) {
  FsFixture f;
  // The percent sign travels as "%25", so the header must be decoded exactly once. The umlauts and
  // spaces test the other encoded bytes.
  const auto path = f.folder / "Grüße und 100% Spaß.jpg";
  EXPECT_EQ(f.write(path.string(), "a long first version of the file"), "ok null");
  EXPECT_EQ(read_text(path), "a long first version of the file");
  ::chmod(path.c_str(), 0640);

  // Shorter than the first version, so a write that did not drop the old content would leave its
  // tail behind.
  EXPECT_EQ(f.write(path.string(), "short"), "ok null");
  EXPECT_EQ(read_text(path), "short");
  struct stat metadata{};
  ::stat(path.c_str(), &metadata);
  // The new content comes in a new file, which has to be given the mode of the old one before it
  // takes its place.
  EXPECT_EQ(metadata.st_mode & 0777, 0640u);

  // No bytes is a valid write that empties the file, not a missing body.
  EXPECT_EQ(f.write(path.string(), ""), "ok null");
  EXPECT_EQ(read_text(path), "");
  // After three writes only the file itself is there, with no temporary name beside it.
  EXPECT_EQ(f.folder.names(), std::vector<std::string>{path.filename().string()});

  const auto missing = (f.folder / "no folder/file.jpg").string();
  EXPECT_EQ(f.write(missing, "x"),
            "error failed to open file at path: " + missing + " with error: No such file or directory (os error 2)");
  EXPECT_EQ(f.write(f.folder.path().string(), "x"), "error failed to open file at path: " +
                                                        f.folder.path().string() +
                                                        " with error: Is a directory (os error 21)");
  // The path alone, sent as JSON arguments, is refused: the content has to come as raw bytes.
  EXPECT_EQ(text_of(f.app.call(f.fs, "write_file", {{"path", path.string()}})),
            "error write_file expects the file's raw bytes");
  EXPECT_EQ(text_of(f.app.call_bytes(f.fs, "write_file", Bytes{1}, {})), "error missing file path");
}

TEST(FsService, AWriteThatFailsHalfWayLeavesTheOldFile) {
  FsFixture f;
  const auto path = f.folder / "photo.jpg";
  write_text(path, "the old photo");
  std::string answer;
  {
    // The limit lasts only for this block, so it does not touch the checks that follow.
    testing::FileSizeLimit limit(4096);
    // 1 << 20 is 1048576 bytes against a limit of 4096, so the write breaks off after it has
    // begun, past the open step.
    answer = f.write(path.string(), std::string(1 << 20, 'n'));
  }
  EXPECT_EQ(answer, "error failed to write bytes to file at path: " + path.string() +
                        " with error: File too large (os error 27)");
  // The old content survives because the new bytes went to a separate file that never got as far
  // as the rename.
  EXPECT_EQ(read_text(path), "the old photo");
  EXPECT_EQ(f.folder.names(), std::vector<std::string>{"photo.jpg"});

  {
    testing::FileSizeLimit limit(4096);
    // The same failure with no old file: neither a partial "new.jpg" nor a temporary may remain.
    answer = f.write((f.folder / "new.jpg").string(), std::string(1 << 20, 'n'));
  }
  EXPECT_TRUE(answer.starts_with("error failed to write bytes")) << answer;
  EXPECT_EQ(f.folder.names(), std::vector<std::string>{"photo.jpg"});
}

TEST(FsService, FollowsALinkToTheFileItNames) {
  FsFixture f;
  write_text(f.folder / "target.jpg", "old");
  std::filesystem::create_symlink(f.folder / "target.jpg", f.folder / "link.jpg");
  EXPECT_EQ(f.write((f.folder / "link.jpg").string(), "new"), "ok null");
  // A rename over the link's own name would have turned it into a regular file. The link is
  // resolved first, so its target is replaced instead.
  EXPECT_TRUE(std::filesystem::is_symlink(f.folder / "link.jpg"));
  EXPECT_EQ(read_text(f.folder / "target.jpg"), "new");
}

TEST(FsService, TakesTheWriteOptionsFromTheirHeader) {
  FsFixture f;
  const auto path = (f.folder / "photo.jpg").string();
  const std::string exists_error = "error failed to open file at path: " + path + " with error: File exists (os error 17)";
  const std::string invalid = "error invalid args `options` for command `write_file`: ";
  struct Step {
    const char* options;  // none: no header
    const char* text;
    std::string answer;
    const char* file_after;
  };
  // The steps work on one file in order, so each answer depends on what the step before left: the
  // second fails because the first created the file. The last two show that the file is opened
  // before the body is asked for. With `createNew` the existing name is the error, and without it
  // the missing HTTP service is, with the content still "fifth".
  const Step steps[] = {
      {R"({"createNew":true})", "first", "ok null", "first"},
      {R"({"createNew":true})", "second", exists_error, "first"},
      {R"({"createNew":false})", "third", "ok null", "third"},
      {"{}", "fourth", "ok null", "fourth"},
      {nullptr, "fifth", "ok null", "fifth"},
      {"{", "x", invalid + "expected a JSON object of write options", "fifth"},
      {"[]", "x", invalid + "expected a JSON object of write options", "fifth"},
      {R"({"createNew":"yes"})", "x", invalid + "`createNew` must be a boolean", "fifth"},
      // A response body takes the place of the bytes; no HTTP service runs
      // here, so only what comes before the body shows.
      {R"({"responseBody":7})", "x", invalid + "the bytes come from `responseBody`, so the call carries none", "fifth"},
      {R"({"responseBody":"7"})", "", invalid + "`responseBody` must be a resource id", "fifth"},
      {R"({"responseBody":-7})", "", invalid + "`responseBody` must be a resource id", "fifth"},
      {R"({"responseBody":7,"createNew":true})", "", exists_error, "fifth"},
      {R"({"responseBody":7})", "",
       "error failed to write bytes to file at path: " + path + " with error: the HTTP service is not running",
       "fifth"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.options ? step.options : "no options");
    // A null `options` becomes nullopt, so that step sends no header.
    EXPECT_EQ(f.write(path, step.text, step.options ? std::optional<std::string>(step.options) : std::nullopt),
              step.answer);
    // Checked after refused steps too, since a refusal must leave the content of the last good
    // write.
    EXPECT_EQ(read_text(path), step.file_after);
  }
  EXPECT_EQ(f.folder.names(), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
}  // namespace platform

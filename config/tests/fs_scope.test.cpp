/*
 * Checks which paths a call may touch: how scope entries are read from JSON, how a path argument
 * is read, and how the two are matched. Many tests go through the check helper, which chains
 * read_path_argument, fs_call_scope and check_fs_path and returns the first error. The user
 * folders are made-up paths; the FsScopeOnDisk tests create real files, since links can only be
 * followed on disk. The opener's scope, which also looks at the program, is tested alongside.
 */
#include "config/fs_scope.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "config/opener_scope.hpp"

namespace config {
namespace {

namespace fs = std::filesystem;

// No videos folder is given, so "$VIDEO" serves the tests as a folder that cannot be determined.
const KnownFolders folders{
    .home = "/home/u",
    .config = "/home/u/.config",
    .local_data = "/home/u/.local/share",
    .downloads = "/home/u/Downloads",
};

FsScopeEntry entry(std::string_view path) { return *FsScopeEntry::read(nlohmann::json{{"path", path}}, folders); }

ScopeLists<FsScopeEntry> allow(std::initializer_list<std::string_view> paths) {
  ScopeLists<FsScopeEntry> lists;
  for (const auto path : paths) lists.allow.push_back(entry(path));
  return lists;
}

// Reads the argument, compiles the scope and tests the path, in that order, so a refused argument
// never reaches the patterns. The PathScope is empty, which leaves the decision to the two lists.
// The command scope comes first here, the other way round from fs_call_scope, so that the global
// one can be left out.
std::expected<void, std::string> check(std::string_view argument, const ScopeLists<FsScopeEntry>& command,
                                       const ScopeLists<FsScopeEntry>& global = {}) {
  const auto path = read_path_argument(argument);
  if (!path) return std::unexpected(path.error());
  const auto scope = fs_call_scope(global, command);
  if (!scope) return std::unexpected(scope.error());
  return check_fs_path(*path, PathScope{}, *scope);
}

TEST(FsScope, ReplacesPathVariablesWithTheUsersFolders) {
  struct Case {
    const char* written;
    const char* path;
  };
  // The config and data variables lead to the same folder. A variable is replaced only at the
  // start of the text and in capitals, so the last two cases stay as written.
  const Case cases[] = {
      {"$APPCONFIG", "/home/u/.config/com.tessaloom-desktop.app"},
      {"$APPDATA/*", "/home/u/.config/com.tessaloom-desktop.app/*"},
      {"$APPLOCALDATA/x/**", "/home/u/.local/share/com.tessaloom-desktop.app/x/**"},
      {"$APPCACHE", "/home/u/.local/share/com.tessaloom-desktop.app"},
      {"$APPLOG/*", "/home/u/.local/share/com.tessaloom-desktop.app/logs/*"},
      {"$DOWNLOAD/**", "/home/u/Downloads/**"},
      {"$HOME", "/home/u"},
      {"**", "**"},
      {"/srv/$APPCONFIG", "/srv/$APPCONFIG"},
      {"$appconfig/x", "$appconfig/x"},
  };
  for (const auto& c : cases) {
    const auto read = FsScopeEntry::read(nlohmann::json{{"path", c.written}}, folders);
    ASSERT_TRUE(read.has_value()) << c.written;
    ASSERT_TRUE(read->path.has_value()) << c.written;
    EXPECT_EQ(read->path->string(), c.path) << c.written;
  }
  // A folder that cannot be determined gives an entry that allows nothing.
  const auto unknown = FsScopeEntry::read(nlohmann::json{{"path", "$VIDEO/*"}}, folders);
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(unknown->path.has_value());
  // A bare text reads too; other shapes do not.
  EXPECT_EQ(FsScopeEntry::read(nlohmann::json("$HOME"), folders)->path, fs::path("/home/u"));
  // A number, an object without "path" and a list are refused, the list even though its one item
  // would read by itself.
  for (const auto& bad : {nlohmann::json(5), nlohmann::json{{"url", "x"}}, nlohmann::json::array({"**"})}) {
    EXPECT_FALSE(FsScopeEntry::read(bad, folders).has_value()) << bad.dump();
  }
}

TEST(FsScope, TestsPathsAgainstTheCallsScope) {
  struct Case {
    const char* argument;
    std::initializer_list<std::string_view> allowed;
    bool passes;
  };
  // One asterisk stays within a folder level, two cross levels, and an entry with neither covers
  // just that path and nothing below it. Letters match whatever their case, and file addresses are
  // decoded before the match. An entry whose folder is unknown allows as little as an empty list.
  const Case cases[] = {
      {"/home/u/.config/com.tessaloom-desktop.app/settings.json", {"$APPCONFIG/*"}, true},
      {"/home/u/.config/com.tessaloom-desktop.app/a/settings.json", {"$APPCONFIG/*"}, false},
      {"/home/u/.config/com.tessaloom-desktop.app/a/settings.json", {"$APPCONFIG/**"}, true},
      {"/home/u/.config/com.tessaloom-desktop.app", {"$APPCONFIG"}, true},
      {"/home/u/.config/com.tessaloom-desktop.app/x", {"$APPCONFIG"}, false},
      {"/HOME/U/.CONFIG/COM.TESSALOOM-DESKTOP.APP/x", {"$APPCONFIG/*"}, true},
      {"/anywhere/at/all", {"**"}, true},
      {"relative/file", {"**"}, true},
      {"/home/u/Pictures/a.jpg", {"$APPCONFIG/**", "$DOWNLOAD/**"}, false},
      {"/home/u/Downloads/a.jpg", {"$APPCONFIG/**", "$DOWNLOAD/**"}, true},
      {"file:///home/u/Downloads/a%20b.jpg", {"$DOWNLOAD/*"}, true},
      {"/home/u/Downloads/x", {"$VIDEO/**"}, false},
      {"/x", {}, false},
  };
  for (const auto& c : cases) {
    const auto result = check(c.argument, allow(c.allowed));
    EXPECT_EQ(result.has_value(), c.passes) << c.argument;
    // The second condition keeps error() from being called when a path passes that should not.
    if (!c.passes && !result) {
      EXPECT_TRUE(result.error().starts_with("forbidden path: ")) << result.error();
    }
  }
}

TEST(FsScope, RefusesParentComponentsBeforeAnyScope) {
  for (const char* argument : {"/home/u/../etc/passwd", "..", "../x", "a/..", "file:///home/u/..%2Fetc/passwd"}) {
    // "**" would let every one of these through, so the refusal can only come from the test for
    // parent components. In the last argument the slash is written %2F, so ".." becomes a
    // component of its own only after decoding.
    const auto result = check(argument, allow({"**"}));
    ASSERT_FALSE(result.has_value()) << argument;
    EXPECT_EQ(result.error(), traversal_refusal) << argument;
  }
  // Not a parent component.
  EXPECT_TRUE(check("/home/u/..hidden/x", allow({"**"})).has_value());
  EXPECT_TRUE(check("/home/u/x..", allow({"**"})).has_value());
}

TEST(FsScope, RefusesAddressesThatAreNoFileAddress) {
  // Two other schemes, and a file address that names a host; none of them is read as a local path.
  for (const char* argument : {"https://h.example/x", "data:text/plain,x", "file://server/share/x"}) {
    const auto result = read_path_argument(argument);
    ASSERT_FALSE(result.has_value()) << argument;
    EXPECT_EQ(result.error(), "URL is not a valid path");
  }
  // The drive letter looks like a one-letter scheme, yet the text is taken as a plain path.
  EXPECT_EQ(read_path_argument("C:\\Users\\u\\x").value(), fs::path("C:\\Users\\u\\x"));
}

TEST(FsScope, RefusesAPathWithANulByteInEveryTest) {
  using namespace std::string_literals;
  // The system calls would see only the part before the NUL.
  for (const std::string& argument : {"/etc/passwd\0/x"s, "/home/u/a\0.jpg"s, "file:///home/u/a%00.jpg"s}) {
    // In the third argument the NUL appears only once %00 is decoded, so the decoded path has to
    // be tested.
    const auto read = read_path_argument(argument);
    ASSERT_FALSE(read.has_value()) << argument;
    EXPECT_EQ(read.error(), nul_refusal);
  }
  // Despite its name this scope allows every path, so the refusal below is due to the NUL alone.
  const auto none = fs_call_scope({}, allow({"**"}));
  ASSERT_TRUE(none.has_value());
  // Called without read_path_argument before it, to show that it tests for the NUL itself. The s
  // suffix keeps the text behind the NUL, which a plain literal would lose.
  const auto tested = check_fs_path("/etc/passwd\0/x"s, PathScope{}, *none);
  ASSERT_FALSE(tested.has_value());
  EXPECT_EQ(tested.error(), nul_refusal);

  ScopeLists<OpenerScopeEntry> opener;
  opener.allow.push_back(*OpenerScopeEntry::read(nlohmann::json{{"path", "**"}}));
  const auto opened = check_open_path("/etc/passwd\0/x"s, std::nullopt, opener, {});
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), nul_refusal);
}

TEST(FsScope, TakesTheUsersFoldersLiterallyInPatterns) {
  struct Case {
    const char* home;
    const char* argument;
    bool passes;
  };
  // Only the "**" from the entry may act as a pattern. If the folder's own characters did too, a
  // home of "/home/h*" would let in "/home/hx/a.jpg", and "/home/home[z]" would match
  // "/home/homez" instead of itself.
  const Case cases[] = {
      {"/home/home]x", "/home/home]x/a.jpg", true},
      {"/home/home[z]", "/home/home[z]/a.jpg", true},
      {"/home/home[z]", "/home/homez/a.jpg", false},
      {"/home/h*", "/home/h*/a.jpg", true},
      {"/home/h*", "/home/hx/a.jpg", false},
      {"/home/h?", "/home/hx/a.jpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home) + " " + c.argument);
    const KnownFolders odd{.home = c.home};
    ScopeLists<FsScopeEntry> command;
    command.allow.push_back(*FsScopeEntry::read(nlohmann::json{{"path", "$HOME/**"}}, odd));
    const auto result = check(c.argument, command);
    // On an unexpected pass there is no error to print, so the result is tested before error() is
    // called.
    EXPECT_EQ(result.has_value(), c.passes) << (result ? "" : result.error());
  }
}

TEST(FsScope, AcceptsFileAddressesWithoutSlashesAsTheUrlStandardReadsThem) {
  EXPECT_EQ(read_path_argument("file:/x").value(), fs::path("/x"));
  // Even without a slash the path starts at the root: "file:x" gives "/x", not a relative "x".
  EXPECT_EQ(read_path_argument("file:x").value(), fs::path("/x"));
  EXPECT_EQ(read_path_argument("file:/home/u/a%20b.jpg").value(), fs::path("/home/u/a b.jpg"));
}

TEST(FsScope, DenyWinsOverAllow) {
  ScopeLists<FsScopeEntry> command = allow({"**"});
  command.deny.push_back(entry("$HOME/.ssh/**"));
  EXPECT_FALSE(check("/home/u/.ssh/id_ed25519", command).has_value());
  // The deny covers what lies in .ssh, not every name that begins with the same letters.
  EXPECT_TRUE(check("/home/u/.sshx/id", command).has_value());
  // A deny of the global scope wins over an allow of the command scope.
  ScopeLists<FsScopeEntry> global;
  global.deny.push_back(entry("/secret/**"));
  EXPECT_FALSE(check("/secret/x", allow({"**"}), global).has_value());
}

TEST(FsScope, ReportsAPatternThatCannotBeCompiled) {
  const auto result = check("/x", allow({"/data/[ab"}));
  ASSERT_FALSE(result.has_value());
  // The position counts from zero: "/data/" fills 0 to 5, so 6 is the bracket that is never
  // closed.
  EXPECT_EQ(result.error(), "invalid glob pattern: Pattern syntax error near position 6: invalid range pattern");
}

// Gives each test a real folder with an allowed and a secret part, a link to the allowed folder,
// and file links that cross between the two parts in both directions.
class FsScopeOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs at the same time apart. A folder left over under the same id is
    // removed first, because creating a link that already exists throws.
    root_ = fs::temp_directory_path() / ("fs-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "allowed");
    fs::create_directories(root_ / "secret");
    std::ofstream(root_ / "secret" / "key") << "k";
    std::ofstream(root_ / "allowed" / "file") << "f";
    fs::create_directory_symlink(root_ / "allowed", root_ / "linked");
    fs::create_symlink(root_ / "secret" / "key", root_ / "allowed" / "link-to-key");
    fs::create_symlink(root_ / "allowed" / "file", root_ / "secret" / "link-to-file");
  }
  void TearDown() override { fs::remove_all(root_); }

  ScopeLists<FsScopeEntry> allowed_below(std::string_view folder) {
    // The list only views the joined string, a temporary that lives until allow has returned and
    // the entry has been read.
    return allow({(root_ / folder).string() + "/**"});
  }

  fs::path root_;
};

TEST_F(FsScopeOnDisk, TestsALinkByItsTarget) {
  const auto scope = allowed_below("allowed");
  EXPECT_TRUE(check((root_ / "allowed" / "file").string(), scope).has_value());
  // What counts is where a link leads, not where it lies: this one lies in the allowed folder but
  // leads out of it, while the next lies outside and leads in.
  EXPECT_FALSE(check((root_ / "allowed" / "link-to-key").string(), scope).has_value());
  EXPECT_TRUE(check((root_ / "secret" / "link-to-file").string(), scope).has_value());
}

TEST_F(FsScopeOnDisk, MatchesAnEntryThroughALinkedFolder) {
  // The entry names the folder through a link; the tested path is canonical.
  const auto scope = allowed_below("linked");
  EXPECT_TRUE(check((root_ / "allowed" / "file").string(), scope).has_value());
  // new-file does not exist, so the match cannot depend on resolving the complete path on disk.
  EXPECT_TRUE(check((root_ / "linked" / "new-file").string(), scope).has_value());
  EXPECT_FALSE(check((root_ / "secret" / "key").string(), scope).has_value());
}

TEST(FsScope, PickedPathsJoinTheServicesOwnScope) {
  PathScope service;
  // The brackets must be taken literally; as a pattern the name would match "/home/u/Media n",
  // which is refused below.
  service.allow_picked("/home/u/Media [new]");
  // Allows nothing by itself, so whatever passes below does so through the picked folder.
  const auto none = fs_call_scope({}, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(check_fs_path("/home/u/Media [new]/a/b.jpg", service, *none).has_value());
  EXPECT_TRUE(check_fs_path("/home/u/Media [new]", service, *none).has_value());
  EXPECT_FALSE(check_fs_path("/home/u/Media n/x", service, *none).has_value());

  // The root and a folder written with a trailing "/" allow what is below them.
  for (const char* picked : {"/", "/srv/photos/", "/srv/photos//"}) {
    SCOPED_TRACE(picked);
    PathScope scope;
    scope.allow_picked(picked);
    EXPECT_TRUE(check_fs_path("/srv/photos/a/b.jpg", scope, *none).has_value());
    EXPECT_TRUE(check_fs_path("/srv/photos", scope, *none).has_value());
  }
  PathScope photos;
  photos.allow_picked("/srv/photos/");
  // Dropping the trailing slash must not leave a mere text prefix: photosx is a different folder.
  EXPECT_FALSE(check_fs_path("/srv/photosx/a.jpg", photos, *none).has_value());
}

TEST(OpenerScope, OpensAnyPathWithTheDefaultProgramOnly) {
  ScopeLists<OpenerScopeEntry> command;
  command.allow.push_back(*OpenerScopeEntry::read(nlohmann::json{{"path", "**"}}));
  // nullopt asks for the default program. The entry names no program and covers just that case, so
  // "gimp" is refused below although the path matches.
  EXPECT_TRUE(check_open_path("/home/u/Downloads", std::nullopt, command, {}).has_value());
  const auto named = check_open_path("/home/u/Downloads", "gimp", command, {});
  ASSERT_FALSE(named.has_value());
  EXPECT_EQ(named.error(), "Not allowed to open path /home/u/Downloads with gimp");

  ScopeLists<OpenerScopeEntry> narrow;
  narrow.allow.push_back(*OpenerScopeEntry::read(nlohmann::json{{"path", "/srv/*"}, {"app", "gimp"}}));
  EXPECT_TRUE(check_open_path("/srv/a.png", "gimp", narrow, {}).has_value());
  // An entry that names a program allows that program alone, so the default one is refused for the
  // same path.
  EXPECT_FALSE(check_open_path("/srv/a.png", std::nullopt, narrow, {}).has_value());
  const auto outside = check_open_path("/etc/passwd", "gimp", narrow, {});
  ASSERT_FALSE(outside.has_value());
  // The wording is the same whether the path or the program was the reason for the refusal.
  EXPECT_EQ(outside.error(), "Not allowed to open path /etc/passwd with gimp");
}

}  // namespace
}  // namespace config

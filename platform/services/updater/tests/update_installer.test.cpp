/*
 * Checks how a downloaded payload becomes an installer on disk: what its first bytes are taken
 * for, which file comes out and what is refused. zip() builds archives in memory from a list of
 * entries, the fixture's write() hands a payload to write_installer() with the fixture's limits
 * and temporary folder, and the tests then look at the result or error and at what lies in that
 * folder. As update_folder() expects a single folder, tests with several cases remove what a
 * successful case wrote before the next one.
 */
#include "platform/services/updater/update_installer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/services/tests/temp_folder.hpp"
#include "platform/services/updater/tests/update_test_support.hpp"
#include "platform/services/updater/update_payload.hpp"

namespace platform {
namespace {

using namespace update_testing;
namespace fs = std::filesystem;

const Bytes elf{0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
const Bytes mz{'M', 'Z', 0x90, 0};
const Bytes msi{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0};

// One entry of a test archive: a file, a folder, or a symbolic link to `target`.
struct Entry {
  std::string name;
  Bytes bytes{};
  unsigned type = AE_IFREG;
  std::string target{};  // a symbolic link's target
};

// Keeps the entries in the given order, which matters because the errors about limits name the
// entry at which a limit is passed.
Bytes zip(const std::vector<Entry>& entries) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  // libarchive cannot grow this buffer, so the finished archive, headers included, has to fit in 1
  // MiB. The program of 1 MiB used below fits only because its repeated bytes compress.
  std::vector<std::uint8_t> out(1 << 20);
  std::size_t used = 0;
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    // No execute bit is stored, so an installer that comes out of an archive runnable got that
    // from write_installer().
    archive_entry_set_perm(entry, 0644);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.target.c_str());
    archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.bytes.size()) : 0);
    archive_write_header(writer, entry);
    if (e.type == AE_IFREG) archive_write_data(writer, e.bytes.data(), e.bytes.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory and brings `used` to its final value, so the buffer is
  // cut to size only afterwards.
  archive_write_close(writer);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

TEST(UpdatePayload, TellsTheKindByTheFirstBytes) {
  struct Case {
    Bytes bytes;
    PayloadKind kind;
  };
  // Two bytes are enough for `MZ`, while four of the nine bytes of `msi` are not. A zip signature
  // may also stand behind the four bytes 50 4B 30 30, but those four with just `PK` after them
  // stay unknown.
  const Case cases[] = {
      {{0x50, 0x4B, 0x03, 0x04, 0}, PayloadKind::zip},
      {{0x50, 0x4B, 0x05, 0x06}, PayloadKind::zip},
      {{0x50, 0x4B, 0x07, 0x08}, PayloadKind::zip},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, PayloadKind::zip},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B}, PayloadKind::unknown},
      {{0x50, 0x4B}, PayloadKind::unknown},
      {mz, PayloadKind::executable},
      {{'M', 'Z'}, PayloadKind::executable},
      {msi, PayloadKind::windows_installer},
      {{0xD0, 0xCF, 0x11, 0xE0}, PayloadKind::unknown},
      {elf, PayloadKind::linux_program},
      {as_bytes("#!/bin/sh\n"), PayloadKind::unknown},
      {{}, PayloadKind::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_kind(c.bytes), c.kind) << as_text(c.bytes);
}

class UpdateInstaller : public ::testing::Test {
 protected:
  std::expected<InstallerFile, std::string> write(const Bytes& payload, UpdateTarget target = UpdateTarget::linux) {
    return write_installer(payload, target, {.temp_root = temp.path(), .product_name = "Tessaloom", .version = "1.2.0"},
                           limits);
  }

  // The one folder the update was written to.
  fs::path update_folder() const {
    // EXPECT, as ASSERT needs a function that returns void. Without a folder the empty path is
    // returned, because there is no front() to take.
    const auto names = temp.names();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? fs::path() : temp / names.front();
  }

  ArchiveLimits limits{.max_bytes = 1 << 20, .max_entries = 100};
  testing::TempFolder temp;
};

TEST_F(UpdateInstaller, WritesAnInstallerUnderTheNamesOfTheUpdate) {
  struct Case {
    Bytes payload;
    UpdateTarget target;
    InstallerKind kind;
    std::string name;
    fs::perms mode;
  };
  const Case cases[] = {
      {elf, UpdateTarget::linux, InstallerKind::linux_program, "Tessaloom-1.2.0-installer", fs::perms::owner_all},
      {mz, UpdateTarget::windows, InstallerKind::executable, "Tessaloom-1.2.0-installer.exe",
       fs::perms::owner_read | fs::perms::owner_write},
      {msi, UpdateTarget::windows, InstallerKind::windows_installer, "Tessaloom-1.2.0-installer.msi",
       fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& c : cases) {
    const auto installer = write(c.payload, c.target);
    ASSERT_TRUE(installer) << installer.error();
    EXPECT_EQ(installer->kind, c.kind);
    EXPECT_EQ(installer->path.filename(), c.name);
    const std::string folder = installer->path.parent_path().filename();
    // The prefix has 24 characters, so a length of 30 leaves a suffix of six, whose text the test
    // does not fix.
    EXPECT_TRUE(folder.starts_with("Tessaloom-1.2.0-updater-") && folder.size() == 30) << folder;
    EXPECT_EQ(installer->path.parent_path().parent_path(), temp.path());
    EXPECT_EQ(read_bytes(installer->path), c.payload);
    // Compared as a whole, so a permission for the group or for others would fail too. The Windows
    // files get no execute bit.
    EXPECT_EQ(fs::status(installer->path).permissions(), c.mode) << c.name;
    fs::remove_all(installer->path.parent_path());
  }
}

TEST_F(UpdateInstaller, RefusesPayloadsOfOtherSystemsBeforeWritingAnything) {
  const std::pair<Bytes, UpdateTarget> cases[] = {
      {mz, UpdateTarget::linux},    {msi, UpdateTarget::linux},
      {elf, UpdateTarget::windows}, {as_bytes("#!/bin/sh\necho installed\n"), UpdateTarget::linux},
      {{}, UpdateTarget::linux},
  };
  for (const auto& [payload, target] : cases) {
    const auto installer = write(payload, target);
    ASSERT_FALSE(installer);
    EXPECT_EQ(installer.error(), "invalid updater binary format");
  }
  EXPECT_TRUE(temp.names().empty());
}

TEST_F(UpdateInstaller, ReportsATemporaryFolderThatCannotBeMade) {
  // Calls write_installer() directly because write() fixes the root to a folder that exists. A
  // missing root is an error and is not created.
  const auto installer = write_installer(
      elf, UpdateTarget::linux, {.temp_root = temp / "missing", .product_name = "Tessaloom", .version = "1.2.0"},
      limits);
  ASSERT_FALSE(installer);
  EXPECT_EQ(installer.error(), "failed to create temporary directory");
}

TEST_F(UpdateInstaller, TakesTheLinuxProgramOfAnArchiveAndMakesItRunnable) {
  // Two entries hold an ELF program and `bin/tool` comes first, yet the top-level one has to be
  // taken. `setup.exe` is passed over for a Linux target.
  const auto installer = write(zip({{.name = "readme.txt", .bytes = as_bytes("read me")},
                                    {.name = "setup.exe", .bytes = mz},
                                    {.name = "bin/", .type = AE_IFDIR},
                                    {.name = "bin/tool", .bytes = elf},
                                    {.name = "tessaloom-setup", .bytes = elf}}));
  ASSERT_TRUE(installer) << installer.error();
  EXPECT_EQ(installer->kind, InstallerKind::linux_program);
  // Files in sub-folders are not taken.
  EXPECT_EQ(installer->path, update_folder() / "tessaloom-setup");
  EXPECT_EQ(fs::status(installer->path).permissions(), fs::perms::owner_all);
  EXPECT_EQ(read_bytes(update_folder() / "bin" / "tool"), elf);
  EXPECT_EQ(read_bytes(update_folder() / "readme.txt"), as_bytes("read me"));
}

TEST_F(UpdateInstaller, TakesWhicheverWindowsInstallerTheFolderListsFirst) {
  const auto installer =
      write(zip({{.name = "setup.msi", .bytes = msi}, {.name = "setup.exe", .bytes = mz}}), UpdateTarget::windows);
  ASSERT_TRUE(installer) << installer.error();
  fs::path first;
  // A folder is listed in no specified order, so the test asks the file system instead of naming a
  // winner. It relies on an unchanged folder being listed the same way twice.
  for (const auto& entry : fs::directory_iterator(update_folder())) {
    first = entry.path();
    break;
  }
  EXPECT_EQ(installer->path, first);
  EXPECT_EQ(installer->kind,
            first.extension() == ".exe" ? InstallerKind::executable : InstallerKind::windows_installer);
}

TEST_F(UpdateInstaller, RefusesArchivesWithoutAnInstallerOrWithEntriesThatLeaveTheFolder) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    UpdateTarget target;
    std::string error;
  };
  // `setup.EXE.txt` holds the bytes of an executable, so its name must be what rules it out. In
  // `a/../../escaped` the first `..` returns to the update folder and the second leaves it. In the
  // last case `setup/passwd` would be written through the link into /etc; the error names the link
  // itself.
  const Case cases[] = {
      {"no Linux program",
       {{.name = "setup.msi", .bytes = msi}, {.name = "setup.exe", .bytes = mz}},
       UpdateTarget::linux,
       "binary for the current target not found in the archive"},
      {"no Windows installer",
       {{.name = "setup", .bytes = elf}, {.name = "setup.EXE.txt", .bytes = mz}},
       UpdateTarget::windows,
       "binary for the current target not found in the archive"},
      {"climbs out",
       {{.name = "ok", .bytes = elf}, {.name = "../escaped", .bytes = elf}},
       UpdateTarget::linux,
       "the archive's entry `../escaped` would leave the temporary folder"},
      {"climbs out inside",
       {{.name = "a/../../escaped", .bytes = elf}},
       UpdateTarget::linux,
       "the archive's entry `a/../../escaped` would leave the temporary folder"},
      {"climbs out with backslashes",
       {{.name = "a\\..\\..\\escaped.exe", .bytes = mz}},
       UpdateTarget::windows,
       // The archive reader turns them into slashes.
       "the archive's entry `a/../../escaped.exe` would leave the temporary folder"},
      {"absolute",
       {{.name = "/tmp/escaped", .bytes = elf}},
       UpdateTarget::linux,
       "the archive's entry `/tmp/escaped` would leave the temporary folder"},
      {"drive",
       {{.name = "C:/escaped.exe", .bytes = mz}},
       UpdateTarget::windows,
       "the archive's entry `C:/escaped.exe` would leave the temporary folder"},
      {"symbolic link",
       {{.name = "setup", .type = AE_IFLNK, .target = "/etc"}, {.name = "setup/passwd", .bytes = elf}},
       UpdateTarget::linux,
       "the archive's entry `setup` is a link"},
  };
  for (const auto& c : cases) {
    const auto installer = write(zip(c.entries), c.target);
    ASSERT_FALSE(installer) << c.name;
    EXPECT_EQ(installer.error(), c.error) << c.name;
    // The folder goes with what was written into it; nothing left outside.
    EXPECT_TRUE(temp.names().empty()) << c.name;
  }
  // An entry that climbed out with `..` would land in `temp`, where names() shows it. The absolute
  // case aims at /tmp instead, hence this look at the system's temporary folder.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped"));
}

// The archive with every size its one entry declares set to `size`.
Bytes understated(Bytes archive, std::uint32_t size) {
  // Writes `size` as four bytes with the lowest first, as zip stores numbers: 10 becomes 0A 00 00
  // 00. The offsets passed in lead to the uncompressed size; the compressed size stays as it was,
  // so the reader still gets at the whole packed data.
  const auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) archive[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  };
  // Tries each position instead of following the zip structure, which works while the packed data
  // holds none of these signatures by chance. Adding 4 to `i`, not taking it from the size, keeps
  // a very short archive from wrapping the unsigned number.
  for (std::size_t i = 0; i + 4 <= archive.size(); ++i) {
    if (archive[i] != 'P' || archive[i + 1] != 'K') continue;
    if (archive[i + 2] == 1 && archive[i + 3] == 2) put(i + 24);  // central directory
    if (archive[i + 2] == 3 && archive[i + 3] == 4) put(i + 22);  // local header
    if (archive[i + 2] == 7 && archive[i + 3] == 8) put(i + 12);  // data descriptor
  }
  return archive;
}

TEST_F(UpdateInstaller, RefusesAnArchiveThatUnpacksPastTheLimitAndRemovesWhatItWrote) {
  // Larger than the archive reader's own buffer, so that the bytes of an
  // entry that says less than it holds arrive before the reader finds out.
  limits.max_bytes = 300 << 10;
  // The ELF bytes come first and 7s fill the rest, so the file still counts as a Linux program. A
  // size below eight would cut into `elf`.
  const auto program = [](std::size_t size) {
    Bytes bytes = elf;
    bytes.resize(size, 7);
    return bytes;
  };
  const std::string too_large = "the archive unpacks to more than 307200 bytes (at its entry `setup`)";
  struct Case {
    const char* name;
    Bytes archive;
    std::string error;  // empty: unpacked
  };
  // 100 KiB and 200 KiB make exactly 307200 bytes and pass; one more byte in the second file
  // fails, though neither file is too large alone. The last archive declares 10 bytes and holds 1
  // MiB, so the limit has to apply to what really comes out.
  const Case cases[] = {
      {"up to the limit",
       zip({{.name = "readme", .bytes = Bytes(100 << 10, 1)}, {.name = "setup", .bytes = program(200 << 10)}}), ""},
      {"one entry past it", zip({{.name = "setup", .bytes = program((300 << 10) + 1)}}), too_large},
      {"entries together past it",
       zip({{.name = "readme", .bytes = Bytes(100 << 10, 1)}, {.name = "setup", .bytes = program((200 << 10) + 1)}}),
       too_large},
      {"an entry larger than it says", understated(zip({{.name = "setup", .bytes = program(1 << 20)}}), 10),
       too_large},
  };
  for (const auto& c : cases) {
    const auto installer = write(c.archive);
    if (c.error.empty()) {
      ASSERT_TRUE(installer) << c.name << ": " << installer.error();
      // Left in place, this folder would make the next case's check for an empty `temp` fail.
      fs::remove_all(update_folder());
      continue;
    }
    ASSERT_FALSE(installer) << c.name;
    EXPECT_EQ(installer.error(), c.error) << c.name;
    EXPECT_TRUE(temp.names().empty()) << c.name;
  }
}

// The installer and then `count` files of one byte each: "f0", "f1", ...
std::vector<Entry> installer_and_tiny_files(int count) {
  // The installer is an entry too, so the archive holds count + 1 files: with 9 they are `setup`
  // and `f0` to `f8`.
  std::vector<Entry> entries{{.name = "setup", .bytes = elf}};
  for (int i = 0; i < count; ++i) entries.push_back({.name = "f" + std::to_string(i), .bytes = {1}});
  return entries;
}

TEST_F(UpdateInstaller, CountsEveryFileAndFolderAgainstTheLimitsAndRemovesWhatItWrote) {
  const ArchiveLimits ten_entries{.max_bytes = 1 << 20, .max_entries = 10};
  // Sixteen blocks of 4096 bytes: a file or folder takes one at least.
  const ArchiveLimits sixteen_blocks{.max_bytes = 16 * 4096, .max_entries = 100};
  const std::string deep = "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/x";  // sixteen folders and a file
  const std::string too_many = "the archive holds more than 10 files and folders (at its entry `";
  const std::string too_large = "the archive unpacks to more than 65536 bytes (at its entry `";
  struct Case {
    const char* name;
    ArchiveLimits limits;
    std::vector<Entry> entries;
    std::string error;  // empty: unpacked
  };
  // With ten tiny files, `f9` is the eleventh entry. Sixteen blocks are 65536 bytes: `setup` and
  // fifteen tiny files fill them, and `f15` would need a seventeenth. The deep name implies
  // sixteen folders, which with `setup` make seventeen before its file is counted, past both
  // limits. The error gives the entry's full name, not the folder at which the count ran over.
  const Case cases[] = {
      {"as many entries as allowed", ten_entries, installer_and_tiny_files(9), ""},
      {"one entry more", ten_entries, installer_and_tiny_files(10), too_many + "f9`)"},
      {"a name that implies folders",
       ten_entries,
       {{.name = "setup", .bytes = elf}, {.name = deep, .bytes = {1}}},
       too_many + deep + "`)"},
      {"tiny files up to the limit", sixteen_blocks, installer_and_tiny_files(15), ""},
      {"tiny files past it", sixteen_blocks, installer_and_tiny_files(16), too_large + "f15`)"},
      {"folders past it",
       sixteen_blocks,
       {{.name = "setup", .bytes = elf}, {.name = deep, .bytes = {1}}},
       too_large + deep + "`)"},
  };
  for (const auto& c : cases) {
    limits = c.limits;
    const auto installer = write(zip(c.entries));
    EXPECT_EQ(installer ? "" : installer.error(), c.error) << c.name;
    if (installer) {
      fs::remove_all(update_folder());
    } else {
      EXPECT_TRUE(temp.names().empty()) << c.name;
    }
  }
}

TEST_F(UpdateInstaller, ReportsAnArchiveThatCannotBeRead) {
  Bytes broken = zip({{.name = "setup", .bytes = Bytes(5000, 1)}});
  // Cutting off the end leaves the signature at the start, so the payload still counts as a zip
  // archive and fails only while it is read.
  broken.resize(broken.size() / 2);
  const auto installer = write(broken);
  ASSERT_FALSE(installer);
  EXPECT_TRUE(installer.error().starts_with("the archive could not be read: ")) << installer.error();
  EXPECT_TRUE(temp.names().empty());
}

}  // namespace
}  // namespace platform

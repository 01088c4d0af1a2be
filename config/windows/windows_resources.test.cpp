// Reads the compiled resources of the Windows executable back.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first. The checked at() throws on truncated data, so a short file fails the test
// instead of reading past the end.
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | std::uint32_t{u16(b, at + 2)} << 16; }
// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// A NUL-terminated UTF-16 text of ASCII characters; `at` moves past it.
std::string text16(const Bytes& b, std::size_t& at) {
  std::string text;
  for (; u16(b, at) != 0; at += 2) text += static_cast<char>(u16(b, at));
  at += 2;
  return text;
}

struct Resource {
  std::uint16_t type;
  std::uint16_t id;
  std::uint16_t language;
  Bytes data;
};

// The resources of a .res file, by type and id (every name is a number here).
std::map<std::pair<std::uint16_t, std::uint16_t>, Resource> read_resources(const Bytes& file) {
  std::map<std::pair<std::uint16_t, std::uint16_t>, Resource> resources;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const std::uint32_t data_size = u32(file, at);
    const std::uint32_t header_size = u32(file, at + 4);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_EQ(u16(file, at + 8), 0xFFFF) << "resource type given by name";
    const std::uint16_t type = u16(file, at + 10);
    EXPECT_EQ(u16(file, at + 12), 0xFFFF) << "resource name given as text";
    const std::uint16_t id = u16(file, at + 14);
    // The offset adds up the two sizes (8 bytes), type and name as numbers (4 each), the data
    // version (4) and the memory flags (2), which puts the language at 22. It holds only while
    // type and name are numbers, as checked above.
    const std::uint16_t language = u16(file, at + 8 + 8 + 4 + 2);
    const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + header_size);
    // A .res file opens with an empty entry, which this skips. If a type and id came twice, the
    // later entry would replace the earlier one.
    if (data_size > 0) resources[{type, id}] = {type, id, language, Bytes(data, data + data_size)};
    // Entries start on 4-byte boundaries, but the sizes leave the padding out: a 32-byte header
    // with 5 bytes of data ends at 37, and the next entry starts at 40.
    at = align4(at + header_size + data_size);
  }
  return resources;
}

// One node of a version block: key, value and children.
struct VersionNode {
  std::string key;
  // Raw bytes in either case; for a text value these are UTF-16 units, which value_text turns into
  // a string.
  Bytes value;
  std::vector<VersionNode> children;
};

// Reads the node at `at` and, by recursion, everything below it. Three 16-bit words come first
// (total length, value length, text flag), then the key, the value and the children. Alignment is
// counted from the start of `b`, so `b` has to begin with the root node.
VersionNode read_version_node(const Bytes& b, std::size_t at) {
  const std::size_t end = at + u16(b, at);
  const std::size_t value_length = u16(b, at + 2);
  const bool text = u16(b, at + 4) == 1;
  std::size_t pos = at + 6;
  VersionNode node{text16(b, pos), {}, {}};
  pos = align4(pos);
  // The length of a text value counts UTF-16 units, that of a binary value bytes. "1.0.8" with its
  // terminator has length 6 and takes 12 bytes.
  const std::size_t value_size = text ? value_length * 2 : value_length;
  node.value.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos + value_size));
  pos = align4(pos + value_size);
  // Whatever is left of the node's length holds children. Rounding up can carry pos beyond end,
  // hence the less-than test.
  while (pos < end) {
    node.children.push_back(read_version_node(b, pos));
    // A child's own length does not include the padding before its next sibling.
    pos = align4(pos + u16(b, pos));
  }
  return node;
}

// The pointer leads into `node` and is valid only as long as that node lives unchanged; null means
// no child has the key.
const VersionNode* child(const VersionNode& node, const std::string& key) {
  for (const auto& c : node.children) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

// Dropping zero units removes the terminator and any padding, so the texts compare as plain
// strings.
std::string value_text(const VersionNode& node) {
  std::string text;
  for (std::size_t i = 0; i + 1 < node.value.size(); i += 2) {
    if (u16(node.value, i) != 0) text += static_cast<char>(u16(node.value, i));
  }
  return text;
}

constexpr std::uint16_t rt_icon = 3;
constexpr std::uint16_t rt_group_icon = 14;
constexpr std::uint16_t rt_version = 16;
constexpr std::uint16_t rt_manifest = 24;
constexpr std::uint16_t english_us = 1033;

class WindowsResources : public ::testing::Test {
 protected:
  // Read afresh for each test. An unreadable file gives an empty map, on which the contains checks
  // fail.
  std::map<std::pair<std::uint16_t, std::uint16_t>, Resource> resources = read_resources(read_file(RESOURCES_FILE));
};

TEST_F(WindowsResources, HoldsTheIconGroupWithSixPngImages) {
  ASSERT_TRUE(resources.contains({rt_group_icon, 32512}));
  const auto& group = resources.at({rt_group_icon, 32512});
  EXPECT_EQ(group.language, english_us);
  ASSERT_EQ(u16(group.data, 2), 1);  // icons
  // ASSERT, since the loop below reads six entries.
  ASSERT_EQ(u16(group.data, 4), 6);
  // In the order of the group's entries, which is not sorted by size.
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  for (std::uint16_t i = 0; i < 6; ++i) {
    // The group header takes 6 bytes and each entry 14, so the third entry (i = 2) starts at 34.
    // Entries are 2 bytes shorter than in an .ico file because they end in a 16-bit icon id
    // instead of a 32-bit file offset.
    const std::size_t entry = 6 + 14 * std::size_t{i};
    // A side is stored in one byte, which cannot hold 256.
    const int written = sizes[i] == 256 ? 0 : sizes[i];
    EXPECT_EQ(group.data.at(entry), written) << sizes[i];
    EXPECT_EQ(group.data.at(entry + 1), written) << sizes[i];
    EXPECT_EQ(group.data.at(entry + 2), 0) << "colour count";
    EXPECT_EQ(u16(group.data, entry + 4), 1) << "planes";
    EXPECT_EQ(u16(group.data, entry + 6), 32) << "bit count";
    const std::uint16_t id = u16(group.data, entry + 12);
    EXPECT_EQ(id, i + 1);

    const Bytes png = read_file(std::string(ICONS_DIR) + "/icon-" + std::to_string(sizes[i]) + ".png");
    ASSERT_TRUE(resources.contains({rt_icon, id}));
    EXPECT_EQ(u32(group.data, entry + 8), png.size());
    EXPECT_EQ(resources.at({rt_icon, id}).data, png) << sizes[i];
    EXPECT_EQ(resources.at({rt_icon, id}).language, english_us);
  }
}

TEST_F(WindowsResources, HoldsTheVersionBlock) {
  ASSERT_TRUE(resources.contains({rt_version, 1}));
  const auto& resource = resources.at({rt_version, 1});
  EXPECT_EQ(resource.language, english_us);
  const VersionNode root = read_version_node(resource.data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  // Thirteen 32-bit fields; the size has to be right before the offsets up to 48 are read.
  ASSERT_EQ(root.value.size(), 52u);
  const Bytes& fixed = root.value;
  EXPECT_EQ(u32(fixed, 0), 0xFEEF04BDu);
  // Each version word packs two numbers, the higher half first: 0x00010000 is 1.0 and 0x00080000
  // is 8.0, together 1.0.8.0.
  EXPECT_EQ(u32(fixed, 8), 0x00010000u);   // file version 1.0
  EXPECT_EQ(u32(fixed, 12), 0x00080000u);  // .8.0
  EXPECT_EQ(u32(fixed, 16), 0x00010000u);  // product version 1.0
  EXPECT_EQ(u32(fixed, 20), 0x00080000u);  // .8.0
  EXPECT_EQ(u32(fixed, 24), 0x3Fu);        // flags mask
  EXPECT_EQ(u32(fixed, 28), 0u);           // flags
  EXPECT_EQ(u32(fixed, 32), 0x40004u);     // VOS_NT_WINDOWS32
  EXPECT_EQ(u32(fixed, 36), 1u);           // VFT_APP
  EXPECT_EQ(u32(fixed, 40), 0u);
  EXPECT_EQ(u32(fixed, 44), 0u);
  EXPECT_EQ(u32(fixed, 48), 0u);

  const VersionNode* strings = child(root, "StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  const VersionNode& table = strings->children.front();
  // Language and code page as hexadecimal digits: 0000 and 04b0, which is 1200. The Translation
  // value checked below has to name the same pair.
  EXPECT_EQ(table.key, "000004b0");
  std::map<std::string, std::string> values;
  for (const auto& value : table.children) values[value.key] = value_text(value);
  const std::map<std::string, std::string> expected{
      {"CompanyName", "tessaloom-desktop"}, {"FileDescription", "Tessaloom"}, {"FileVersion", "1.0.8"},
      {"ProductName", "Tessaloom"},         {"ProductVersion", "1.0.8"},
  };
  // Comparing whole maps also catches a string that was not expected.
  EXPECT_EQ(values, expected);

  const VersionNode* variables = child(root, "VarFileInfo");
  ASSERT_NE(variables, nullptr);
  const VersionNode* translation = child(*variables, "Translation");
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(translation->value.size(), 4u);
  EXPECT_EQ(u16(translation->value, 0), 0);
  EXPECT_EQ(u16(translation->value, 2), 1200);
}

TEST_F(WindowsResources, HoldsTheApplicationManifest) {
  ASSERT_TRUE(resources.contains({rt_manifest, 1}));
  const auto& manifest = resources.at({rt_manifest, 1});
  EXPECT_EQ(manifest.language, english_us);
  EXPECT_EQ(manifest.data, read_file(MANIFEST_FILE));
  const std::string text(manifest.data.begin(), manifest.data.end());
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  // These two look for the bare word anywhere in the manifest, so even a mention in an XML comment
  // would fail them.
  EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(text.find("dpiAware"), std::string::npos);
}

TEST_F(WindowsResources, HoldsNothingElse) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;
  // The map iterates by type and then by id, so the expected list has to be in that order.
  for (const auto& [key, resource] : resources) keys.push_back(key);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected{
      {rt_icon, 1}, {rt_icon, 2},    {rt_icon, 3},       {rt_icon, 4},     {rt_icon, 5},
      {rt_icon, 6}, {rt_group_icon, 32512}, {rt_version, 1}, {rt_manifest, 1}};
  EXPECT_EQ(keys, expected);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace config {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The build tool writes each file's URL path as a C++ string literal, so a
// name with quotation marks, backslashes, line breaks or non-ASCII letters
// must come out escaped, byte for byte.
TEST(EmbedFiles, WritesFileNamesAsEscapedStringLiterals) {
  std::string pattern = (fs::temp_directory_path() / "tessaloom-embed-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  fs::create_directory(folder / "dist");
  struct Case {
    std::string name;
    std::string literal;
  };
  const Case cases[] = {
      {"plain.js", R"("/plain.js")"},
      {"say \"hi\"\\.txt", R"("/say \"hi\"\\.txt")"},
      {"two\nlines\t.txt", R"("/two\012lines\011.txt")"},
      {"Grüße.txt", R"("/Gr\303\274\303\237e.txt")"},
      {"\x7f" "1.txt", R"("/\1771.txt")"},
  };
  for (const auto& c : cases) std::ofstream(folder / "dist" / c.name) << "x";

  const std::string command =
      std::string(EMBED_FILES_TOOL) + " '" + (folder / "dist").string() + "' '" + (folder / "out.cpp").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string source = read_text(folder / "out.cpp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(source.find("  {" + c.literal + ", file_"), std::string::npos) << source.substr(source.find("files[]"));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace config

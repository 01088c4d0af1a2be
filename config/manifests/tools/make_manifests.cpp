// Build tool: reads the permission manifest data file, expands its rules,
// checks its sizes, orders and references, and writes the constant tables as
// a C++ source. Exits non-zero, writing nothing, when a check fails.
//
//   make_manifests <data file> <output .cpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "manifest_builder.hpp"
#include "manifest_source.hpp"
#include "table_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_manifests <data file> <output .cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  auto data = manifests_tool::read_data(text);
  if (!data) {
    std::cerr << argv[1] << ": " << data.error() << '\n';
    return 1;
  }
  auto manifests = manifests_tool::build_manifests(*data);
  if (!manifests) {
    std::cerr << argv[1] << ": " << manifests.error() << '\n';
    return 1;
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << manifests_tool::write_tables(*manifests);
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}

// Build tool: writes an icon file (.ico) whose images are the given PNG
// files, in the given order.
//
//   icon_group <output .ico> <image .png>...

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

// A path that cannot be opened yields an empty vector, which the size check in main then refuses.
std::vector<unsigned char> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the byte order PNG uses. Indexing is unchecked, so the caller makes sure that at + 3 lies
// inside the bytes.
std::uint32_t big_endian(const std::vector<unsigned char>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// Low byte first, the order an .ico file uses; put32 builds on it by writing the low half first.
void put16(std::ostream& out, std::uint16_t value) {
  out.put(static_cast<char>(value & 0xFF)).put(static_cast<char>(value >> 8));
}

void put32(std::ostream& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: icon_group <output .ico> <image .png>...\n";
    return 2;
  }
  std::vector<std::vector<unsigned char>> images;
  for (int i = 2; i < argc; ++i) {
    images.push_back(read_file(argv[i]));
    const auto& png = images.back();
    // 24 bytes are the least that reading the width at 16 and the height at 20 needs, the last
    // byte read being number 23.
    if (png.size() < 24 || png[0] != 0x89 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G') {
      std::cerr << argv[i] << ": not a PNG file\n";
      return 1;
    }
  }

  // Opened only after every input has passed, so a refused image leaves an existing output file
  // untouched.
  std::ofstream out(argv[1], std::ios::binary);
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, static_cast<std::uint16_t>(images.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image: six images give 6 +
  // 96 = 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& png : images) {
    const std::uint32_t width = big_endian(png, 16);
    const std::uint32_t height = big_endian(png, 20);
    out.put(static_cast<char>(width >= 256 ? 0 : width));  // 256 is written as 0
    out.put(static_cast<char>(height >= 256 ? 0 : height));
    out.put(0);    // colour count
    out.put(0);    // reserved
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(png.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& png : images) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // A failed open sticks to the stream and turns the writes above into no-ops, so it surfaces here
  // as status 1.
  return out ? 0 : 1;
}

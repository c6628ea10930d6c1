// Writes ScreenHeader.tap: the one header block that announces the screen
// on a Tessellon tape, a code block of 6912 bytes loading at 16384.
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ScreenHeader.tap\n", argv[0]);
    return 2;
  }
  std::vector<std::uint8_t> header;
  auto word = [&](unsigned value) {
    header.push_back(std::uint8_t(value));
    header.push_back(std::uint8_t(value >> 8));
  };
  header.push_back(0);  // flag: header
  header.push_back(3);  // type: code
  for (char c : {'S', 'c', 'r', 'e', 'e', 'n', ' ', ' ', ' ', ' '}) header.push_back(std::uint8_t(c));
  word(6912);   // length of the data block's payload
  word(16384);  // load address: screen memory
  word(32768);  // unused for code; 32768 by custom
  std::uint8_t checksum = 0;
  for (std::uint8_t b : header) checksum ^= b;
  header.push_back(checksum);

  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const std::uint8_t length[2] = {std::uint8_t(header.size()), 0};
  const bool written = std::fwrite(length, 1, 2, file) == 2 &&
                       std::fwrite(header.data(), 1, header.size(), file) == header.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}

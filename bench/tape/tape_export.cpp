// Exports a screen file (6912 bytes) as a tape image or tape audio, the
// format taken from the output's extension: for timing whole processes.
//   tape_export screen.bin out.wav
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "io/file_stream.h"
#include "io/program_folder.h"
#include "raster/export_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s screen.bin out.{tap,tzx,wav}\n", argv[0]);
    return 2;
  }
  try {
    TFileStream input(argv[1], TFileStream::TMode::OpenRead);
    TBytesEx screen;
    screen.SetLengthFill(std::size_t(input.Size()), 0);
    input.ReadBuffer(screen.Bytes.data(), screen.Length());
    const std::string out = argv[2];
    const std::string extension = std::filesystem::path(out).extension().string();
    // The exports' own writer, so the timing is the one a user gets.
    if (extension != ".tap" && extension != ".tzx" && extension != ".wav")
      throw std::runtime_error("unknown format: " + out);
    TConversion conversion;
    conversion.Screen = std::move(screen);
    WritePlainExport(out, conversion, extension, LoaderFolder());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

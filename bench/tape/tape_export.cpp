// Exports a screen file (6912 bytes) as a tape image or tape audio, the
// format taken from the output's extension: for timing whole processes.
//   tape_export screen.bin out.wav
#include <cstdio>
#include <exception>
#include <string>

#include "io/file_stream.h"
#include "io/program_folder.h"
#include "tape/tap.h"
#include "tape/tzx.h"
#include "tape/wav.h"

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
    const std::string extension = out.substr(out.rfind('.') + 1);
    const std::string loaders = LoaderFolder();
    TBytesEx file;
    if (extension == "tap")
      SaveTapFile(file, screen, ReadLoaderTape(loaders + std::string(BasicTapName), true));
    else if (extension == "tzx")
      SaveTzxFile(file, screen, ReadLoaderTapes(loaders));
    else if (extension == "wav")
      SaveWavFile(file, screen, ReadLoaderTapes(loaders));
    else
      throw std::runtime_error("unknown format: " + out);
    file.SaveToFile(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

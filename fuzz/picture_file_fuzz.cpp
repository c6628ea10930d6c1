// Picture files of any content under every name the loader reads: each
// outcome is a proper screen or a refusal with a reason, never a crash, a
// hang or a run on memory.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/qt_once.h"

#include "picture/picture_loader.h"

#include <cstdio>

namespace {

// Each reader once, then content detection for a name without extension.
constexpr const char* KNames[] = {"input.png", "input.jpg", "input.bmp", "input.gif",
                                  "input.tif", "input.ppm", "input"};

void CheckOutcome(const TPictureLoad& loaded) {
  if (!loaded.Ok()) {
    FUZZ_CHECK(!loaded.Message.isEmpty());
    FUZZ_CHECK(loaded.Picture.isNull());
    return;
  }
  FUZZ_CHECK(loaded.Message.isEmpty());
  FUZZ_CHECK(loaded.Picture.width() == 256 && loaded.Picture.height() == 192);
  FUZZ_CHECK(loaded.Picture.format() == QImage::Format_ARGB32);
  for (int y = 0; y < 192; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(loaded.Picture.constScanLine(y));
    for (int x = 0; x < 256; ++x)
      FUZZ_CHECK(qAlpha(line[x]) == 255);
  }
}

}  // namespace

bool FuzzPictureFile(const std::uint8_t* data, std::size_t size) {
  fuzz::EnsureQtApplication();
  const auto& folder = fuzz::ScratchFolder();
  // Written once and renamed from name to name.
  std::filesystem::path current = folder / "input.new";
  fuzz::WriteBytes(current, data, size);
  bool accepted = false;
  for (const char* name : KNames) {
    const std::filesystem::path path = folder / name;
    FUZZ_CHECK(std::rename(current.c_str(), path.c_str()) == 0);
    current = path;
    const TPictureLoad loaded = ReadScaledPicture(QString::fromStdString(path.string()));
    CheckOutcome(loaded);
    accepted = accepted || loaded.Ok();
  }
  std::remove(current.c_str());
  return accepted;
}

#ifdef TESSELLON_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzPictureFile(data, size);
  return 0;
}
#endif

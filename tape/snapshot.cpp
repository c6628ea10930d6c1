#include "tape/snapshot.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libspectrum.h>
}

namespace {

constexpr std::size_t ScreenSize = 6912;
constexpr std::size_t PageSize = 0x4000;
// The 48K machine's RAM as 128K pages: 0x4000 is page 5, 0x8000 page 2,
// 0xC000 page 0.
constexpr std::array<int, 3> Pages = {5, 2, 0};
// DI; JR $ (a jump back onto itself).
constexpr std::array<std::uint8_t, 3> HoldProgram = {0xF3, 0x18, 0xFE};

void Check(libspectrum_error error, const char* what) {
  if (error != LIBSPECTRUM_ERROR_NONE)
    throw std::runtime_error(std::string("The snapshot cannot be made: ") + what);
}

void InitLibspectrum() {
  static const libspectrum_error init = libspectrum_init();
  Check(init, "libspectrum_init failed");
}

struct TSnapFree {
  void operator()(libspectrum_snap* snap) const { libspectrum_snap_free(snap); }
};

}  // namespace

TBytesEx SnapshotBytes(std::span<const std::uint8_t> screen, TSnapshotFormat format) {
  if (screen.size() != ScreenSize)
    throw std::invalid_argument("Screen memory is 6912 bytes, not " + std::to_string(screen.size()));
  InitLibspectrum();
  std::unique_ptr<libspectrum_snap, TSnapFree> snap(libspectrum_snap_alloc());
  libspectrum_snap* s = snap.get();
  libspectrum_snap_set_machine(s, LIBSPECTRUM_MACHINE_48);

  // The snapshot takes the pages and frees them with libspectrum_free.
  for (std::size_t i = 0; i < Pages.size(); ++i) {
    auto* page = static_cast<libspectrum_byte*>(libspectrum_new0(libspectrum_byte, PageSize));
    if (i == 0)
      std::copy(screen.begin(), screen.end(), page);
    if (i == 1)
      std::copy(HoldProgram.begin(), HoldProgram.end(), page + (SnapshotProgramAddress - 0x8000));
    libspectrum_snap_set_pages(s, Pages[i], page);
  }

  libspectrum_snap_set_pc(s, SnapshotProgramAddress);
  libspectrum_snap_set_sp(s, SnapshotStack);
  libspectrum_snap_set_iff1(s, 0);
  libspectrum_snap_set_iff2(s, 0);
  libspectrum_snap_set_im(s, 1);
  // I as the 48K ROM leaves it, IY at the system variables, as emulators expect.
  libspectrum_snap_set_i(s, 0x3F);
  libspectrum_snap_set_iy(s, 0x5C3A);
  libspectrum_snap_set_out_ula(s, 0x00);  // black border, speaker and MIC off

  libspectrum_byte* buffer = nullptr;
  std::size_t length = 0;
  int outFlags = 0;
  const libspectrum_id_t type =
      format == TSnapshotFormat::Z80 ? LIBSPECTRUM_ID_SNAPSHOT_Z80 : LIBSPECTRUM_ID_SNAPSHOT_SNA;
  Check(libspectrum_snap_write(&buffer, &length, &outFlags, s, type, nullptr, 0), "libspectrum could not write it");
  TBytesEx file(std::span<const std::uint8_t>(buffer, length));
  libspectrum_free(buffer);
  return file;
}

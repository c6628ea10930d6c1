/*
 * Emulates a 48K Spectrum for the tests on top of z80ex, whose memory, port and interrupt-vector
 * callbacks reach this object through the self pointer. RunUntil counts T-states, raises the frame
 * interrupt near the start of each 69888-T-state frame, and moves the tape forward after every
 * instruction. PlayTape has libspectrum read a tape, and AdvanceTape turns its edges into the EAR
 * level that reads of port 0xFE return. TypeText sets the keyboard rows that ReadPort reports.
 * LoadSnapshot fills RAM, registers and border from a 48K snapshot.
 */
#include "spectrum48.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <libspectrum.h>
#include <z80ex/z80ex.h>
}

namespace {

// The ULA holds INT low this long at the start of every frame.
constexpr std::int64_t InterruptLength = 32;
// Frames that TypeText holds each key down.
constexpr int KeyDownFrames = 5;
// The ROM frees a key after five interrupts without it; a pause longer than
// that lets the same key be typed twice.
constexpr int KeyUpFrames = 10;

void InitLibspectrum() {
  // A static local is initialised once per process; if libspectrum_init fails, the throw leaves it
  // uninitialised, so the next machine tries again.
  static const bool done = [] {
    if (libspectrum_init() != LIBSPECTRUM_ERROR_NONE)
      throw std::runtime_error("libspectrum_init failed");
    return true;
  }();
  (void)done;
}

}  // namespace

TSpectrum48::TSpectrum48(std::span<const std::uint8_t> rom) {
  if (rom.size() != 16384)
    throw std::runtime_error("a 48K ROM is 16384 bytes");
  // The ROM occupies 0 to 16383, and MemWrite ignores writes there, so a program cannot overwrite
  // it.
  std::copy(rom.begin(), rom.end(), FMemory.begin());
  FCpu = z80ex_create(MemRead, this, MemWrite, this, PortRead, this, PortWrite, this, IntRead, this);
  InitLibspectrum();
}

TSpectrum48::~TSpectrum48() {
  if (FTape)
    libspectrum_tape_free(FTape);
  z80ex_destroy(FCpu);
}

bool TSpectrum48::Halted() const { return z80ex_doing_halt(FCpu); }

// The end is counted from the current T-state, not from a frame boundary: at T-state 100,
// RunFrames(1) runs to 69988.
void TSpectrum48::RunFrames(int frames) { RunUntil(FTStates + frames * FrameTStates); }

void TSpectrum48::RunUntil(std::int64_t end) {
  while (FTStates < end) {
    const std::int64_t frame = FTStates / FrameTStates;
    // An interrupt is offered only in the first 32 T-states of a frame and only until one is taken
    // in that frame. For example, T-state 139790 is frame 2, offset 14, so it qualifies. z80ex_int
    // returns 0 when the CPU refuses, and then an instruction runs and the offer is repeated while
    // still inside the window.
    if (frame != FLastInterruptFrame && FTStates - frame * FrameTStates < InterruptLength) {
      if (const int t = z80ex_int(FCpu)) {
        FLastInterruptFrame = frame;
        FTStates += t;
        continue;
      }
    }
    // One step can run past end by part of an instruction, so FTStates may finish above end.
    FTStates += z80ex_step(FCpu);
    if (FTapePlaying && FTStates >= FNextEdge)
      AdvanceTape(FTStates);
  }
}

// Edges take effect at their own T-state, so the level a port read sees is
// exact to the T-state of the read.
void TSpectrum48::AdvanceTape(std::int64_t now) {
  // This handles every edge due by now. length is the number of T-states from this edge to the
  // next.
  while (FTapePlaying && FNextEdge <= now) {
    libspectrum_dword length = 0;
    int flags = 0;
    // A libspectrum error ends playback instead of throwing.
    if (libspectrum_tape_get_next_edge(&length, &flags, FTape) != LIBSPECTRUM_ERROR_NONE) {
      FTapePlaying = false;
      break;
    }
    // NO_EDGE only lets time pass, and the level stays as it was.
    if (flags & LIBSPECTRUM_TAPE_FLAGS_NO_EDGE) {
    } else if (flags & LIBSPECTRUM_TAPE_FLAGS_LEVEL_LOW) {
      FEar = false;
    } else if (flags & LIBSPECTRUM_TAPE_FLAGS_LEVEL_HIGH) {
      FEar = true;
    } else {
      FEar = !FEar;
    }
    // At the end of the tape, or at a stop, playback ends after this edge.
    if (flags & (LIBSPECTRUM_TAPE_FLAGS_TAPE | LIBSPECTRUM_TAPE_FLAGS_STOP))
      FTapePlaying = false;
    FNextEdge += length;
  }
}

void TSpectrum48::PlayTape(const std::string& path, int maxSeconds) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof())
    throw std::runtime_error("cannot read " + path);
  if (FTape)
    libspectrum_tape_free(FTape);
  FTape = libspectrum_tape_alloc();
  if (libspectrum_tape_read(FTape, bytes.data(), bytes.size(), LIBSPECTRUM_ID_UNKNOWN, path.c_str()) !=
      LIBSPECTRUM_ERROR_NONE)
    throw std::runtime_error("libspectrum cannot read " + path);
  FTapePlaying = true;
  // The first edge is due at once.
  FNextEdge = FTStates;
  // With the default 300 seconds, the limit is 300 × 50 × 69888 = 1,048,320,000 T-states past now.
  const std::int64_t limit = FTStates + std::int64_t(maxSeconds) * 50 * FrameTStates;
  // Running one frame at a time lets the loop notice within a frame that the tape has ended.
  while (FTapePlaying && FTStates < limit)
    RunUntil(std::min(limit, FTStates + FrameTStates));
  // This also stops a tape that was cut off by the limit, so later port reads no longer advance
  // it.
  FTapePlaying = false;
}

void TSpectrum48::LoadSnapshot(std::span<const std::uint8_t> file, const std::string& name) {
  libspectrum_snap* snap = libspectrum_snap_alloc();
  const bool read = libspectrum_snap_read(snap, file.data(), file.size(), LIBSPECTRUM_ID_UNKNOWN, name.c_str()) ==
                    LIBSPECTRUM_ERROR_NONE;
  if (!read || libspectrum_snap_machine(snap) != LIBSPECTRUM_MACHINE_48) {
    libspectrum_snap_free(snap);
    throw std::runtime_error("libspectrum cannot read a 48K snapshot from it");
  }
  // 0x4000, 0x8000 and 0xC000 are the 128K pages 5, 2 and 0.
  const int pages[3] = {5, 2, 0};
  // Pages 5, 2 and 0 are copied to 0x4000, 0x8000 and 0xC000. The ROM below 0x4000 is left
  // untouched.
  for (int i = 0; i < 3; ++i)
    std::copy_n(libspectrum_snap_pages(snap, pages[i]), 0x4000, FMemory.begin() + 0x4000 * (i + 1));
  const struct {
    Z80_REG_T Reg;
    unsigned Value;
  } regs[] = {
      {regAF, unsigned(libspectrum_snap_a(snap) << 8 | libspectrum_snap_f(snap))},
      {regBC, libspectrum_snap_bc(snap)},
      {regDE, libspectrum_snap_de(snap)},
      {regHL, libspectrum_snap_hl(snap)},
      {regIX, libspectrum_snap_ix(snap)},
      {regIY, libspectrum_snap_iy(snap)},
      {regPC, libspectrum_snap_pc(snap)},
      {regSP, libspectrum_snap_sp(snap)},
      {regI, libspectrum_snap_i(snap)},
      {regIM, libspectrum_snap_im(snap)},
      {regIFF1, libspectrum_snap_iff1(snap)},
      {regIFF2, libspectrum_snap_iff2(snap)},
  };
  for (const auto& r : regs)
    z80ex_set_reg(FCpu, r.Reg, Z80EX_WORD(r.Value));
  // Only the low three bits of the ULA output are the border colour.
  FBorder = libspectrum_snap_out_ula(snap) & 7;
  libspectrum_snap_free(snap);
}

std::uint16_t TSpectrum48::PC() const { return z80ex_get_reg(FCpu, regPC); }

// The position of a character in its row string is its bit. '^' and '$' stand in the rows for CAPS
// SHIFT and SYMBOL SHIFT and are refused as characters. For example, 'a' becomes 'A' and is found
// in row 1 at bit 0, and '\n' is row 6 bit 0, which is ENTER.
std::vector<TSpectrum48::TKey> TSpectrum48::KeysFor(char c) {
  // Half-rows in the order of the address lines A8 to A15 that select them.
  static constexpr std::string_view Rows[8] = {"^ZXCV", "ASDFG", "QWERT", "12345", "09876", "POIUY", "\nLKJH", " $MNB"};
  if (c == '"')
    return {{7, 1}, {5, 0}};  // SYMBOL SHIFT + P
  const char key = char(std::toupper(static_cast<unsigned char>(c)));
  for (int row = 0; row < 8; ++row)
    if (const auto bit = Rows[row].find(key); bit != std::string_view::npos && key != '^' && key != '$')
      return {{row, int(bit)}};
  throw std::runtime_error(std::string("no key for '") + c + "'");
}

void TSpectrum48::TypeText(std::string_view text) {
  for (const char c : text) {
    const auto keys = KeysFor(c);
    for (const TKey& k : keys)
      FKeys[k.Row] |= std::uint8_t(1 << k.Bit);
    // All keys of the character go down together, and after the hold every key is released.
    RunFrames(KeyDownFrames);
    FKeys.fill(0);
    RunFrames(KeyUpFrames);
  }
}

std::uint8_t TSpectrum48::ReadPort(std::uint16_t port) {
  // Only even ports reach the ULA; odd ports read 0xFF.
  if (port & 1)
    return 0xFF;
  if (FTapePlaying)
    AdvanceTape(FTStates + z80ex_op_tstate(FCpu));
  std::uint8_t keys = 0x1F;
  // Each low address line from A8 to A15 selects a row, and the pressed keys of all selected rows
  // are ANDed in, active low.
  for (int row = 0; row < 8; ++row)
    if (!(port >> (8 + row) & 1))
      keys &= std::uint8_t(~FKeys[row]);
  // Bits 5 and 7 are set and bit 6 is EAR. For example, port 0xFEFE with Z down (row 0, bit 1) and
  // EAR low gives 0xA0 | 0x1D = 0xBD.
  return std::uint8_t(0xA0 | (FEar ? 0x40 : 0) | (keys & 0x1F));
}

std::uint8_t TSpectrum48::MemRead(_z80_cpu_context*, std::uint16_t address, int, void* self) {
  return static_cast<TSpectrum48*>(self)->FMemory[address];
}

void TSpectrum48::MemWrite(_z80_cpu_context*, std::uint16_t address, std::uint8_t value, void* self) {
  if (address >= 16384)
    static_cast<TSpectrum48*>(self)->FMemory[address] = value;
}

std::uint8_t TSpectrum48::PortRead(_z80_cpu_context*, std::uint16_t port, void* self) {
  return static_cast<TSpectrum48*>(self)->ReadPort(port);
}

void TSpectrum48::PortWrite(_z80_cpu_context*, std::uint16_t port, std::uint8_t value, void* self) {
  // An even port sets the border from the low three bits of the value.
  if (!(port & 1))
    static_cast<TSpectrum48*>(self)->FBorder = value & 7;
}

// During an interrupt acknowledge, the data bus reads 0xFF.
std::uint8_t TSpectrum48::IntRead(_z80_cpu_context*, void*) { return 0xFF; }

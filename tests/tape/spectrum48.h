// A 48K ZX Spectrum just big enough to load tapes through its own ROM: 64K
// of memory with the ROM at 0, the ULA's port 0xFE (keyboard half-rows,
// EAR input, border) and the 50 Hz frame interrupt. It runs unthrottled,
// without contention and without loading traps: the ROM's loader reads
// every edge of the tape itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct _z80_cpu_context;
struct libspectrum_tape;

class TSpectrum48 {
public:
  static constexpr std::int64_t FrameTStates = 69888;

  explicit TSpectrum48(std::span<const std::uint8_t> rom);
  ~TSpectrum48();
  TSpectrum48(const TSpectrum48&) = delete;
  TSpectrum48& operator=(const TSpectrum48&) = delete;

  void RunFrames(int frames);
  // Types letters, digits, space, '"' and '\n' (ENTER) on the keyboard
  // matrix, holding each key for a few frames and letting go for a few.
  void TypeText(std::string_view text);
  // Plays a tape file in any format libspectrum reads (.tap, .tzx, .wav)
  // from start to end while the machine runs; at most maxSeconds of
  // emulated time. Raises std::runtime_error when the file cannot be read.
  void PlayTape(const std::string& path, int maxSeconds = 300);

  // Takes a 48K snapshot (any format libspectrum reads; name's extension
  // tells formats without a signature) as the machine's RAM, registers and
  // border. Raises std::runtime_error when it cannot.
  void LoadSnapshot(std::span<const std::uint8_t> file, const std::string& name);
  std::uint16_t PC() const;

  std::uint8_t Peek(std::uint16_t address) const { return FMemory[address]; }
  std::span<const std::uint8_t> Memory(std::uint16_t address, std::size_t length) const {
    return std::span(FMemory).subspan(address, length);
  }
  bool Halted() const;
  std::int64_t TStates() const { return FTStates; }
  std::uint8_t Border() const { return FBorder; }

private:
  struct TKey {
    int Row;
    int Bit;
  };
  static std::vector<TKey> KeysFor(char c);

  void RunUntil(std::int64_t end);
  void AdvanceTape(std::int64_t now);
  std::uint8_t ReadPort(std::uint16_t port);

  static std::uint8_t MemRead(_z80_cpu_context*, std::uint16_t address, int, void* self);
  static void MemWrite(_z80_cpu_context*, std::uint16_t address, std::uint8_t value, void* self);
  static std::uint8_t PortRead(_z80_cpu_context*, std::uint16_t port, void* self);
  static void PortWrite(_z80_cpu_context*, std::uint16_t port, std::uint8_t value, void* self);
  static std::uint8_t IntRead(_z80_cpu_context*, void* self);

  std::array<std::uint8_t, 65536> FMemory{};
  std::array<std::uint8_t, 8> FKeys{};  // pressed keys, bit set = down
  _z80_cpu_context* FCpu = nullptr;
  std::int64_t FTStates = 0;
  std::int64_t FLastInterruptFrame = -1;
  std::uint8_t FBorder = 0;

  libspectrum_tape* FTape = nullptr;
  bool FTapePlaying = false;
  std::int64_t FNextEdge = 0;
  bool FEar = false;
};

// A 48K snapshot that an emulator opens straight into a screen: the screen
// memory at 0x4000, a two-instruction program that holds the picture (DI,
// then JR to itself), interrupts off, border black. Written by libspectrum,
// the library emulators read these formats with.
#pragma once

#include <cstdint>
#include <span>

#include "io/bytes_ex.h"

enum class TSnapshotFormat { Z80, Sna };

// Where the held program sits in memory and where the stack starts.
constexpr std::uint16_t SnapshotProgramAddress = 0x8000;
constexpr std::uint16_t SnapshotStack = 0xFF00;

// The snapshot file's bytes for 6912 bytes of screen memory. Anything but
// 6912 bytes raises std::invalid_argument; a libspectrum failure raises
// std::runtime_error.
TBytesEx SnapshotBytes(std::span<const std::uint8_t> screen, TSnapshotFormat format);

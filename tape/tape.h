// A tape in memory: the blocks an export plays, built once from the loader
// tapes and the screen, then serialised by a format (tape/tap.h, tape/tzx.h)
// or rendered as sound (tape/wav.h). Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "io/bytes_ex.h"

// Pulse lengths in T-states of a 3.5 MHz Z80.
using TWordArray = std::vector<std::uint16_t>;

// The ROM's standard timings, in T-states.
constexpr std::uint16_t PilotPulse = 2168;
constexpr std::uint16_t PilotPulses = 2500;
constexpr std::uint16_t FirstSyncPulse = 667;
constexpr std::uint16_t SecondSyncPulse = 735;
constexpr std::uint16_t ZeroPulse = 855;
constexpr std::uint16_t OnePulse = 1710;

constexpr std::uint8_t HeaderFlag = 0;
constexpr std::uint8_t DataFlag = 255;
constexpr std::size_t HeaderLength = 19;  // flag, 17 bytes, checksum
constexpr std::uint16_t ScreenLength = 6912;
constexpr std::uint16_t ScreenAddress = 16384;

// A block played at the ROM's standard timings, as a .tap file stores it:
// flag, payload, checksum.
struct TStandardData {
  TBytesEx Bytes;
  std::uint16_t Pause = 0;  // milliseconds after the block; .tap files keep none
};

// Pulses of one length.
struct TPureTone {
  std::uint16_t PulseLength = 0;
  std::uint16_t PulseCount = 0;
};

// Pulses of any lengths, as many as needed: a format that limits a block's
// pulses splits the sequence.
struct TPulseSequence {
  TWordArray Pulses;
};

// Silence; a non-zero pause ends the pulse before it with an edge.
struct TPause {
  std::uint16_t Milliseconds = 0;
};

// Where a second tape was joined to the first.
struct TGlue {};

using TTapeBlock = std::variant<TStandardData, TPureTone, TPulseSequence, TPause, TGlue>;

struct TTape {
  std::vector<TTapeBlock> Blocks;
};

// XOR of every byte.
std::uint8_t TapeChecksum(std::span<const std::uint8_t> bytes);

void AddPureTone(TTape& tape, std::uint16_t pulseLength, std::uint16_t pulseCount);
// Two pulses per bit, bit 7 first, as one pulse sequence; addChecksum
// appends the XOR of the bytes first.
void AddPulseData(TTape& tape, std::span<const std::uint8_t> bytes, std::uint16_t zeroLength, std::uint16_t oneLength,
                  bool addChecksum);
void AddPause(TTape& tape, std::uint16_t milliseconds);
// The leader of every block the exports play as pulses: a pilot tone of
// PilotPulses pulses and the two sync pulses.
void AddLeader(TTape& tape);
// A whole block, from its flag byte to its checksum, as pulses: the leader,
// then the bytes at the standard bit timings.
void AddBlock(TTape& tape, std::span<const std::uint8_t> bytes);
// AddBlock for a data block of the payload: flag 255, the payload, and the
// checksum summed afresh.
void AddDataBlock(TTape& tape, std::span<const std::uint8_t> payload);

/*
 * Writes a TTape as a .tzx file. The file starts with the signature, and std::visit then picks the
 * Put overload that suits each block. TapToTzx turns .tap blocks into standard speed blocks.
 * SaveTzxFile puts together the Basic blocks, a glue block, the ScreenHeader blocks, the screen as
 * pulses and a closing pause.
 */
#include "tape/tzx.h"

#include <algorithm>
#include <variant>

namespace {

// "ZXTape!", the end-of-text marker 0x1A, then major version 1 and minor version 20.
constexpr std::uint8_t Signature[10] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
constexpr std::uint8_t StandardSpeedId = 0x10;
constexpr std::uint8_t PureToneId = 0x12;
constexpr std::uint8_t PulseSequenceId = 0x13;
constexpr std::uint8_t PauseId = 0x20;
constexpr std::uint16_t BlockPause = 50;
constexpr std::size_t MaxPulsesPerBlock = 255;
constexpr std::uint16_t FinalPause = 1000;

void PutWord(TBytesEx& out, std::uint16_t value) {
  out.Bytes.push_back(std::uint8_t(value));
  out.Bytes.push_back(std::uint8_t(value >> 8));
}

void Put(TBytesEx& out, const TStandardData& block) {
  out.Bytes.push_back(StandardSpeedId);
  // Standard speed layout: the pause word comes before the length word and the block's bytes.
  PutWord(out, block.Pause);
  PutWord(out, std::uint16_t(block.Bytes.Length()));
  out.Append(block.Bytes);
}

void Put(TBytesEx& out, const TPureTone& block) {
  out.Bytes.push_back(PureToneId);
  PutWord(out, block.PulseLength);
  PutWord(out, block.PulseCount);
}

void Put(TBytesEx& out, const TPulseSequence& block) {
  const TWordArray& pulses = block.Pulses;
  for (std::size_t next = 0; next < pulses.size();) {
    // A pulse sequence block stores its count in one byte, so long sequences are split. The
    // screen's 110624 pulses make 433 blocks of 255 pulses and one of 209.
    const std::size_t n = std::min(pulses.size() - next, MaxPulsesPerBlock);
    out.Bytes.push_back(PulseSequenceId);
    out.Bytes.push_back(std::uint8_t(n));
    for (std::size_t i = 0; i < n; ++i)
      PutWord(out, pulses[next + i]);
    next += n;
  }
}

void Put(TBytesEx& out, const TPause& block) {
  out.Bytes.push_back(PauseId);
  PutWord(out, block.Milliseconds);
}

// The signature again, where its "Z" reads as the ID of a glue block.
void Put(TBytesEx& out, const TGlue&) { out.Append(Signature); }

}  // namespace

void TapToTzx(std::span<const TBytesEx> tapBlocks, TTape& tape, bool append) {
  // Without append the tape is cleared. With append, a glue block goes in only when blocks are
  // already there, so appending to an empty tape adds no glue.
  if (!append)
    tape.Blocks.clear();
  else if (!tape.Blocks.empty())
    tape.Blocks.emplace_back(TGlue{});
  for (const TBytesEx& block : tapBlocks)
    tape.Blocks.emplace_back(TStandardData{block, BlockPause});
}

TBytesEx TzxBytes(const TTape& tape) {
  TBytesEx out;
  out.Append(Signature);
  for (const TTapeBlock& block : tape.Blocks)
    std::visit([&out](const auto& b) { Put(out, b); }, block);
  return out;
}

void SaveTzxFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTapes& loaders) {
  TTape tape;
  TapToTzx(loaders.Basic.Blocks, tape, false);
  TapToTzx(loaders.ScreenHeader.Blocks, tape, true);
  // The screen is not read from a .tap file; it is summed and played here as pulses after its own
  // leader.
  AddDataBlock(tape, screen);
  // A player ends a pulse only at the next edge; without a block after it
  // the last pulse never ends and the ROM misses the checksum's last bit.
  AddPause(tape, FinalPause);
  file = TzxBytes(tape);
}

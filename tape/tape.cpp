/*
 * Builds the tape blocks that play data as pulses at the ROM's standard timings. AddLeader appends
 * a pilot tone and two one-pulse sync tones, AddPulseData turns bytes into a single pulse
 * sequence, and AddBlock and AddDataBlock put the two together. Every function here only appends
 * to tape.Blocks.
 */
#include "tape/tape.h"

std::uint8_t TapeChecksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes)
    sum ^= b;
  return sum;
}

void AddPureTone(TTape& tape, std::uint16_t pulseLength, std::uint16_t pulseCount) {
  tape.Blocks.emplace_back(TPureTone{pulseLength, pulseCount});
}

void AddPulseData(TTape& tape, std::span<const std::uint8_t> bytes, std::uint16_t zeroLength, std::uint16_t oneLength,
                  bool addChecksum) {
  TPulseSequence sequence;
  // Each bit takes two pulses, so each byte takes 16. The screen's data block is 6912 bytes plus
  // its flag plus its checksum, 6914 bytes, which gives 110624 pulses.
  sequence.Pulses.resize((bytes.size() + (addChecksum ? 1 : 0)) * 16);
  std::uint16_t* pulse = sequence.Pulses.data();
  const auto addByte = [&](std::uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint16_t length = (b >> bit & 1) ? oneLength : zeroLength;
      *pulse++ = length;
      *pulse++ = length;
    }
  };
  for (const std::uint8_t b : bytes)
    addByte(b);
  if (addChecksum)
    addByte(TapeChecksum(bytes));
  tape.Blocks.emplace_back(std::move(sequence));
}

void AddPause(TTape& tape, std::uint16_t milliseconds) { tape.Blocks.emplace_back(TPause{milliseconds}); }

void AddLeader(TTape& tape) {
  AddPureTone(tape, PilotPulse, PilotPulses);
  AddPureTone(tape, FirstSyncPulse, 1);
  AddPureTone(tape, SecondSyncPulse, 1);
}

void AddBlock(TTape& tape, std::span<const std::uint8_t> bytes) {
  AddLeader(tape);
  // The bytes already end in their stored checksum, so none is added.
  AddPulseData(tape, bytes, ZeroPulse, OnePulse, false);
}

void AddDataBlock(TTape& tape, std::span<const std::uint8_t> payload) {
  TBytesEx data(payload);
  // The flag goes in front before the pulses are made, so the checksum worked out in AddPulseData
  // includes it.
  data.InsertByte(DataFlag, 0);
  AddLeader(tape);
  AddPulseData(tape, data, ZeroPulse, OnePulse, true);
}

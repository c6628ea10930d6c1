// .tzx tape images (version 1.20). The screen as the .tzx export writes it:
// the loader tapes' blocks as standard speed data blocks, then the screen's
// data block as pure tones and pulse sequences.
#pragma once

#include <cstdint>
#include <span>

#include "io/bytes_ex.h"
#include "tape/loader_tapes.h"
#include "tape/tape.h"

// A standard speed data block (pause 50 ms) for every block of a .tap file.
// Without append the tape is replaced, as a new .tzx file would be; with
// append the blocks follow a glue block where the tape already has blocks.
void TapToTzx(std::span<const TBytesEx> tapBlocks, TTape& tape, bool append);

// The .tzx file of a tape: the TZX signature, then one block or more for
// each block of the tape (a pulse sequence of more than 255 pulses becomes
// several); a glue block is a second signature.
TBytesEx TzxBytes(const TTape& tape);

// The .tzx export: file becomes Basic.tap's blocks, a glue block,
// ScreenHeader.tap's blocks, the screen's data block as pulses after the
// leader, and a closing pause.
void SaveTzxFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTapes& loaders);

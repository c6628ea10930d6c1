// Running the conversions a command line asks for: one input, or a batch on
// worker threads, each input on its own objects.
#pragma once

#include <atomic>
#include <cstdio>

#include "cli/options.h"

// Prints failures (and, on a terminal, the progress of a batch) to messages.
// Inputs not yet started when stop turns true are skipped. The exit status:
// 0 when every input was converted and written, else 1.
int RunConversions(const TCliOptions& options, const std::atomic<bool>& stop, std::FILE* messages);

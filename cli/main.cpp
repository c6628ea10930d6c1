// tessellon-convert: the window's conversion and export for scripts and
// batches, without a display.
#include "cli/convert_run.h"
#include "cli/options.h"
#include "io/memory.h"
#include "screen/method_choice.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// GCC and Clang define these under -fsanitize=address and =thread.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

std::atomic<bool> GStop{false};
std::atomic<int> GSignal{0};

// An interrupt lets the conversions in progress finish their files and
// starts no more, so no half-written or temporary file stays behind; a
// second one ends the program at once.
void WatchSignals(sigset_t watched) {
  std::thread([watched] {
    for (;;) {
      int signal = 0;
      if (sigwait(&watched, &signal) != 0)
        continue;
      if (GSignal.exchange(signal) != 0)
        std::_Exit(128 + signal);
      GStop = true;
    }
  }).detach();
}

// The decoders' libraries print to stderr on their own (libpng's "libpng
// error: ..." before Qt's reader fails): stderr becomes /dev/null and the
// converter's own lines go to a copy of it. Null when it cannot be made.
std::FILE* TakeOverStderr() {
  const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::FILE* messages = copy >= 0 && null >= 0 ? fdopen(copy, "w") : nullptr;
  if (!messages || dup2(null, STDERR_FILENO) < 0) {
    if (messages)
      std::fclose(messages);
    else if (copy >= 0)
      close(copy);
    if (null >= 0)
      close(null);
    return nullptr;
  }
  close(null);
  std::setvbuf(messages, nullptr, _IOLBF, 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Sanitizer reports must still be seen.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(fileno(messages))));
#endif
  return messages;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemory();
  // Blocked before any thread starts, so only the watcher receives them.
  sigset_t watched;
  sigemptyset(&watched);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&watched, signal);
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  // A file size limit then fails the write instead of killing the process
  // with its temporary file on disk.
  std::signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const TParsedArguments parsed = ParseArguments(args);
  if (!parsed.Ok()) {
    std::fprintf(stderr, "tessellon-convert: %s\n", parsed.Error.c_str());
    return 2;
  }
  const TCliOptions& options = parsed.Options;
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.ListMethods) {
    for (const TConversionMethod& method : ConversionMethods())
      std::printf("%.*s\n", int(method.Name.size()), method.Name.data());
    return 0;
  }
  if (options.Version) {
    std::printf("tessellon-convert %s\n", TESSELLON_VERSION);
    return 0;
  }

  std::FILE* messages = TakeOverStderr();
  if (!messages)
    messages = stderr;
  WatchSignals(watched);

  const int status = RunConversions(options, GStop, messages);
  if (const int signal = GSignal.load(); signal != 0) {
    std::fprintf(messages, "tessellon-convert: interrupted\n");
    return 128 + signal;
  }
  return status;
}

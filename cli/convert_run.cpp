#include "cli/convert_run.h"

#include "cli/qt_module_loader.h"
#include "io/file_stream.h"
#include "io/program_folder.h"
#include "io/whole_file.h"
#include "raster/adjust.h"
#include "raster/export_files.h"
#include "raster/picture_read.h"
#include "screen/conversion.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* KProgram = "tessellon-convert";

struct TExtraPicture {
  std::string Path;
  const TWorkImage TConversion::*View;
};

struct TJob {
  std::string Input;
  std::string Output;
  std::vector<TExtraPicture> Extras;  // --guide, --bw-tv
  std::string Error;                  // found before the conversion starts
};

// Characters, not bytes, so UTF-8 names are measured as shown.
std::size_t Width(const std::string& text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Failure lines, and on a terminal one progress line that each start
// rewrites; both go to the message stream, under one lock.
class TReporter {
public:
  TReporter(std::FILE* stream, bool progress, int total) : FStream(stream), FProgress(progress), FTotal(total) {}

  void Started(const std::string& name) {
    const std::lock_guard lock(FLock);
    ++FStarted;
    if (FProgress) {
      FLine = "[" + std::to_string(FStarted) + "/" + std::to_string(FTotal) + "] " + name;
      Draw();
    }
  }

  void Failed(const std::string& line) { Say(line); }
  void Warned(const std::string& line) { Say("warning: " + line); }

  void Finish(const std::string& summary) {
    const std::lock_guard lock(FLock);
    ClearLine();
    if (FProgress && !summary.empty())
      std::fprintf(FStream, "%s\n", summary.c_str());
    std::fflush(FStream);
  }

private:
  // One line under the program's name; the progress line comes back below it.
  void Say(const std::string& line) {
    const std::lock_guard lock(FLock);
    ClearLine();
    std::fprintf(FStream, "%s: %s\n", KProgram, line.c_str());
    if (FProgress && !FLine.empty())
      Draw();
    std::fflush(FStream);
  }

  void Draw() {
    winsize size{};
    const std::size_t columns = ioctl(fileno(FStream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    std::string shown = FLine;
    // A line that wraps could no longer be rewritten in place: cut the name
    // from the left, where the folders are.
    if (Width(shown) >= columns) {
      const std::size_t keep = columns > 4 ? columns - 4 : 0;
      std::size_t from = shown.size();
      for (std::size_t kept = 0; from > 0 && kept < keep;) {
        --from;
        if ((shown[from] & 0xC0) != 0x80)
          ++kept;
      }
      shown = "..." + shown.substr(from);
    }
    std::fprintf(FStream, "\r\033[K%s", shown.c_str());
    std::fflush(FStream);
    FShown = true;
  }

  void ClearLine() {
    if (FShown)
      std::fputs("\r\033[K", FStream);
    FShown = false;
  }

  std::mutex FLock;
  std::FILE* FStream;
  bool FProgress;
  int FTotal;
  int FStarted = 0;
  bool FShown = false;
  std::string FLine;
};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ExistsMessage(const std::string& path) { return path + ": already exists; --force replaces it"; }

std::string DamagedMessage(const std::string& input) {
  return input + ": damaged picture, only part of it could be read";
}

// The source picture of an input, or why there is none. damaged tells
// whether the picture is only the part of a cut-off file that arrived;
// screen receives a .scr file's bytes.
std::optional<TWorkImage> LoadSource(const std::string& input, const TCliOptions& options, std::string& error,
                                     bool& damaged, TBytesEx& screen) {
  damaged = false;
  if (const int sample = SampleNumber(input); sample != 0) {
    if (sample < 0) {
      error = input + ": No such sample (1 to " + std::to_string(SampleCount) + ")";
      return std::nullopt;
    }
    try {
      return QtModule().Sample(sample, options.Framing);
    } catch (const std::runtime_error& e) {
      error = input + ": " + e.what();
      return std::nullopt;
    }
  }
  // Plain PNG files and screens need no Qt; the module reads the others.
  std::optional<TSourceLoad> loaded = ReadPlainPicture(input, options.Framing);
  if (!loaded) {
    try {
      loaded = QtModule().ReadPicture(input, options.Framing);
    } catch (const std::runtime_error& e) {
      error = input + ": Cannot read picture: " + e.what();
      return std::nullopt;
    }
  }
  if (!loaded->Ok()) {
    error = input + ": " + loaded->Message;
    return std::nullopt;
  }
  damaged = loaded->Damaged;
  screen = std::move(loaded->Screen);
  return std::move(loaded->Picture);
}

// The export written to path, here when it needs no Qt, else by the module.
void WriteExportTo(const std::string& path, const TConversion& conversion, const std::string& extension) {
  if (!WritePlainExport(path, conversion, extension, LoaderFolder()))
    WriteNewFile(path, QtModule().ExportBytes(conversion, extension, LoaderFolder()).Bytes);
}

// Converts one input and writes its files; the failure line, or nothing.
// A damaged picture is reported through reporter, or fails with --strict.
// converter is the worker's own, made on its first conversion and kept for
// the next ones.
std::optional<std::string> RunJob(const TJob& job, const TCliOptions& options, TReporter& reporter,
                                  std::optional<TConverter>& converter) {
  if (!job.Error.empty())
    return job.Error;
  const TOverwrite overwrite = options.Force ? TOverwrite::Replace : TOverwrite::Keep;
  const TDurability durability = options.Sync ? TDurability::OnDisk : TDurability::Written;
  if (!options.Force) {
    // Every file the input would write is kept, so none is written.
    std::string existing;
    if (Exists(job.Output))
      existing = ExistsMessage(job.Output);
    for (const auto& extra : job.Extras)
      if (existing.empty() && Exists(extra.Path))
        existing = ExistsMessage(extra.Path);
    if (!existing.empty())
      return existing;
  }

  std::string error;
  bool damaged = false;
  TBytesEx screen;
  std::optional<TWorkImage> source = LoadSource(job.Input, options, error, damaged, screen);
  if (!source)
    return error;
  if (damaged) {
    if (options.Strict)
      return DamagedMessage(job.Input);
    reporter.Warned(DamagedMessage(job.Input));
  }

  std::string writing = job.Output;
  try {
    Adjust(*source, options.Adjust);
    if (!converter)
      converter.emplace(options.Settings, options.Method);
    // A screen keeps its bytes unless asked to be converted, or adjusted
    // or framed, which converts it too.
    const bool keep = !screen.Bytes.empty() && !options.ConvertScreens && options.Adjust == TAdjustments{} &&
                      options.Framing == TFrame{};
    const TConversion conversion = keep ? converter->Keep(screen.Bytes) : converter->Convert(*source);
    WriteFileAtomically(
        job.Output, [&](const std::string& temporary) { WriteExportTo(temporary, conversion, options.Extension); },
        overwrite, durability);
    for (const auto& extra : job.Extras) {
      writing = extra.Path;
      const TWorkImage& view = conversion.*extra.View;
      WriteFileAtomically(
          extra.Path, [&](const std::string& temporary) { QtModule().SavePicturePng(temporary, view); }, overwrite,
          durability);
    }
  } catch (const EFileExistsError&) {
    return ExistsMessage(writing);
  } catch (const std::bad_alloc&) {
    return job.Input + ": Not enough memory";
  } catch (const std::exception& e) {
    return NamingFile(writing, e.what());
  }
  return std::nullopt;
}

// sampleNN for sample N, else the file's name without its extension.
std::string OutputStem(const std::string& input) {
  if (const int sample = SampleNumber(input); sample > 0) {
    const std::string digits = std::to_string(sample);
    return "sample" + std::string(digits.size() < 2 ? "0" : "") + digits;
  }
  return std::filesystem::path(input).stem().string();
}

std::vector<TJob> BatchJobs(const TCliOptions& options) {
  std::vector<TJob> jobs;
  std::map<std::string, std::string> taken;  // output -> the input that writes it
  for (const auto& input : options.Inputs) {
    TJob job;
    job.Input = input;
    const std::string stem = OutputStem(input);
    job.Output = (std::filesystem::path(options.OutDir) / (stem + options.Extension)).string();
    // Two inputs of one name would write one file: the second one is refused
    // rather than silently replacing the first one's screen.
    if (!stem.empty()) {
      const auto [at, fresh] = taken.emplace(job.Output, input);
      if (!fresh)
        job.Error = input + ": would also be written to " + job.Output + ", as " + at->second + " is";
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

int WorkerCount(const TCliOptions& options, std::size_t jobs) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = options.Jobs > 0 ? std::size_t(options.Jobs) : cores;
  return int(std::max<std::size_t>(1, std::min(wanted, jobs)));
}

}  // namespace

int RunConversions(const TCliOptions& options, const std::atomic<bool>& stop, std::FILE* messages) {
  std::vector<TJob> jobs;
  if (options.Batch) {
    std::error_code error;
    std::filesystem::create_directories(options.OutDir, error);
    if (error || !std::filesystem::is_directory(options.OutDir)) {
      const std::string reason = error ? error.message() : "Not a folder";
      std::fprintf(messages, "%s: %s: %s\n", KProgram, options.OutDir.c_str(), reason.c_str());
      return 1;
    }
    jobs = BatchJobs(options);
  } else {
    TJob job;
    job.Input = options.Inputs.front();
    job.Output = options.Output;
    if (!options.GuidePath.empty())
      job.Extras.push_back({options.GuidePath, &TConversion::Guide});
    if (!options.BlackWhitePath.empty())
      job.Extras.push_back({options.BlackWhitePath, &TConversion::BlackWhite});
    jobs.push_back(std::move(job));
  }

  const bool progress = options.Batch && !options.Quiet && ::isatty(fileno(messages));
  TReporter reporter(messages, progress, int(jobs.size()));
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0}, done{0};
  const auto work = [&] {
    std::optional<TConverter> converter;
    for (std::size_t i; !stop && (i = next++) < jobs.size();) {
      reporter.Started(jobs[i].Input);
      if (const auto failure = RunJob(jobs[i], options, reporter, converter)) {
        ++failed;
        reporter.Failed(*failure);
      } else {
        ++done;
      }
    }
  };

  const int workers = WorkerCount(options, jobs.size());
  if (workers == 1) {
    work();
  } else {
    std::vector<std::jthread> threads;
    for (int w = 0; w < workers; ++w)
      threads.emplace_back(work);
  }

  std::string summary;
  if (progress)
    summary = "Converted " + std::to_string(done) + " of " + std::to_string(jobs.size()) + " into " + options.OutDir;
  reporter.Finish(summary);
  return failed > 0 || std::size_t(done) < jobs.size() ? 1 : 0;
}

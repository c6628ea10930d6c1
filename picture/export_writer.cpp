#include "picture/export_writer.h"

#include "io/bytes_ex.h"
#include "io/file_stream.h"
#include "io/files_copy.h"
#include "picture/qt_picture.h"
#include "screen/zxconvert.h"
#include "tape/tzx.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

namespace {

constexpr std::array<std::string_view, 7> KExtensions = {".asm", ".bin", ".scr", ".png", ".tap", ".tzx", ".wav"};

std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return result;
}

std::string Reason(int error) { return std::strerror(error); }

// 72 dpi. A new QImage takes the primary screen's resolution, which would
// make the file's bytes depend on the display of the process that writes it.
constexpr int PngDotsPerMeter = 2835;

QImage PngImage(const TWorkImage& picture) {
  QImage argb = ToQImage(picture);
  argb.setDotsPerMeterX(PngDotsPerMeter);
  argb.setDotsPerMeterY(PngDotsPerMeter);
  std::unordered_map<QRgb, int> index;
  QList<QRgb> table;
  bool opaque = true;
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      opaque = opaque && qAlpha(row[x]) == 255;
      if (table.size() <= 256 && index.emplace(row[x], int(table.size())).second)
        table.append(row[x]);
    }
  }
  if (table.size() > 256)
    return opaque ? argb.convertToFormat(QImage::Format_RGB32) : argb;
  QImage indexed(argb.size(), QImage::Format_Indexed8);
  indexed.setDotsPerMeterX(PngDotsPerMeter);
  indexed.setDotsPerMeterY(PngDotsPerMeter);
  indexed.setColorTable(table);
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < argb.width(); ++x)
      out[x] = uchar(index.at(row[x]));
  }
  return indexed;
}

// "." + the target's name + "." ahead of six random letters, with the name
// cut (at a UTF-8 character) so that the whole stays within the folder's
// name limit: a target name close to the limit must not fail for the sake
// of its temporary file.
std::string TemporaryStem(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0)
    limit = NAME_MAX;
  std::string name = target.filename().string();
  const std::size_t room = std::size_t(std::max(limit - 8, 1L));
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return "." + name + ".";
}

// A name in path's folder that no file has yet, created empty with the
// permissions a new file gets there.
std::string CreateTemporaryBeside(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string stem = TemporaryStem(target);
  static constexpr char KLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, int(sizeof KLetters) - 2);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i)
      name += KLetters[pick(random)];
    const std::string candidate = (target.parent_path() / name).string();
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    error = errno;
    if (error != EEXIST)
      break;
  }
  throw EFCreateError("Unable to create file \"" + path + "\": " + Reason(error));
}

// Replaces a link with what it leads to, so the link survives the rename.
std::string ResolveTarget(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) &&
      std::filesystem::exists(std::filesystem::status(path, error))) {
    const auto resolved = std::filesystem::canonical(path, error);
    if (!error)
      return resolved.string();
  }
  return path;
}

void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EWriteError("Stream write error");
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced)
    throw EWriteError("Stream write error");
}

// The rename reaches the disk with its folder; a folder that refuses fsync
// (some network file systems) is no reason to fail a finished file.
void SyncFolder(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty())
    folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

[[noreturn]] void RaiseExists(const std::string& path) {
  throw EFileExistsError("The file \"" + path + "\" already exists");
}

void Install(const std::string& temporary, const std::string& target, const std::string& path, TOverwrite overwrite) {
  if (overwrite == TOverwrite::Replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0)
      throw EFCreateError("Unable to create file \"" + path + "\": " + Reason(errno));
    return;
  }
  // Never replace: the kernel refuses atomically when the name is taken.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return;
  if (errno == EEXIST)
    RaiseExists(path);
  if (errno != EINVAL && errno != ENOSYS)
    throw EFCreateError("Unable to create file \"" + path + "\": " + Reason(errno));
  // A file system without that rename: a hard link refuses a taken name too.
  if (::link(temporary.c_str(), target.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return;
  }
  if (errno == EEXIST)
    RaiseExists(path);
  throw EFCreateError("Unable to create file \"" + path + "\": " + Reason(errno));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The error again, naming the file the caller asked for instead of the
// temporary file, with its type kept for handlers that tell them apart.
[[noreturn]] void RaiseNamingTarget(std::exception_ptr failure, const std::string& temporary, const std::string& path) {
  const auto named = [&](const std::exception& e) { return NamingFile(path, ReplaceAll(e.what(), temporary, path)); };
  try {
    std::rethrow_exception(failure);
  } catch (const EFOpenError& e) {
    throw EFOpenError(named(e));
  } catch (const EFCreateError& e) {
    throw EFCreateError(named(e));
  } catch (const EReadError& e) {
    throw EReadError(named(e));
  } catch (const EWriteError& e) {
    throw EWriteError(named(e));
  } catch (const EStreamError& e) {
    throw EStreamError(named(e));
  } catch (const EFileCopyError& e) {
    throw EFileCopyError(named(e));
  } catch (const ETapeFormatError& e) {
    throw ETapeFormatError(named(e));
  }
}

}  // namespace

std::span<const std::string_view> ExportExtensions() { return KExtensions; }

bool IsExportExtension(std::string_view extension) {
  const std::string lower = Lower(extension);
  return std::find(KExtensions.begin(), KExtensions.end(), lower) != KExtensions.end();
}

void SavePicturePng(const std::string& path, const TWorkImage& picture) {
  QFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EFCreateError("Unable to create file \"" + path + "\": " + file.errorString().toStdString());
  QImageWriter writer(&file, "png");
  if (!writer.write(PngImage(picture)) || !file.flush() || file.error() != QFileDevice::NoError)
    throw EWriteError("Stream write error");
  file.close();
  if (file.error() != QFileDevice::NoError)
    throw EWriteError("Stream write error");
}

void WriteExport(const std::string& path, std::string_view extension, const TWorkImage& spectrum, TZxConvert& converter,
                 const std::string& loaderFolder) {
  const std::string format = Lower(extension);
  if (format == ".png")
    SavePicturePng(path, spectrum);
  else if (format == ".asm")
    TBytesEx::FromString(converter.AsmText()).SaveToFile(path);
  else if (format == ".bin" || format == ".scr")
    converter.ScreenBytes().SaveToFile(path);
  else if (format == ".tap")
    SaveTapFile(path, converter.ScreenBytes(), loaderFolder);
  else if (format == ".tzx")
    SaveTzxFile(path, converter.ScreenBytes(), loaderFolder);
  else if (format == ".wav")
    SaveWavFile(path, converter.ScreenBytes(), loaderFolder);
  else
    throw std::invalid_argument("Unknown export format \"" + std::string(extension) + "\"");
}

std::string NamingFile(const std::string& path, const std::string& message) {
  return message.find('"' + path + '"') != std::string::npos ? message : path + ": " + message;
}

bool ExportTargetExists(const std::string& path) {
  struct stat existing {};
  return ::lstat(ResolveTarget(path).c_str(), &existing) == 0;
}

void WriteFileAtomically(const std::string& path, const std::function<void(const std::string& temporaryPath)>& write,
                         TOverwrite overwrite) {
  const std::string target = ResolveTarget(path);
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && overwrite == TOverwrite::Keep)
    RaiseExists(path);

  const std::string temporary = CreateTemporaryBeside(target);
  try {
    write(temporary);
    // After the write: a read-only original must not stop the writer.
    if (exists && S_ISREG(existing.st_mode))
      ::chmod(temporary.c_str(), existing.st_mode & 07777);
    SyncFile(temporary);
    Install(temporary, target, path, overwrite);
  } catch (...) {
    ::unlink(temporary.c_str());
    RaiseNamingTarget(std::current_exception(), temporary, path);
  }
  SyncFolder(target);
}

void WriteExportAtomically(const std::string& path, std::string_view extension, const TWorkImage& spectrum,
                           TZxConvert& converter, TOverwrite overwrite, const std::string& loaderFolder) {
  // Refused before anything is created.
  if (!IsExportExtension(extension))
    throw std::invalid_argument("Unknown export format \"" + std::string(extension) + "\"");
  WriteFileAtomically(
      path, [&](const std::string& temporary) { WriteExport(temporary, extension, spectrum, converter, loaderFolder); },
      overwrite);
}

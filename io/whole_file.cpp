#include "io/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_stream.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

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
  throw EFCreateError(path, Reason(error));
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
    throw EWriteError(path);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced)
    throw EWriteError(path);
}

// The rename reaches the disk with its folder; a folder that refuses fsync
// (some network file systems) is no reason to fail a finished file.
void SyncFolder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void Install(const std::string& temporary, const std::string& target, const std::string& path, TOverwrite overwrite) {
  if (overwrite == TOverwrite::Replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0)
      throw EFCreateError(path, Reason(errno));
    return;
  }
  // Never replace: the kernel refuses atomically when the name is taken.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return;
  if (errno == EEXIST)
    throw EFileExistsError(path);
  if (errno != EINVAL && errno != ENOSYS)
    throw EFCreateError(path, Reason(errno));
  // A file system without that rename: a hard link refuses a taken name too.
  if (::link(temporary.c_str(), target.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return;
  }
  if (errno == EEXIST)
    throw EFileExistsError(path);
  throw EFCreateError(path, Reason(errno));
}

}  // namespace

std::string NamingFile(const std::string& path, const std::string& message) {
  return message.find('"' + path + '"') != std::string::npos ? message : path + ": " + message;
}

bool ExportTargetExists(const std::string& path) {
  struct stat existing {};
  return ::lstat(ResolveTarget(path).c_str(), &existing) == 0;
}

void WriteFileAtomically(const std::string& path, const std::function<void(const std::string& temporaryPath)>& write,
                         TOverwrite overwrite, TDurability durability) {
  const std::string target = ResolveTarget(path);
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && overwrite == TOverwrite::Keep)
    throw EFileExistsError(path);

  const std::string temporary = CreateTemporaryBeside(target);
  try {
    write(temporary);
    // After the write: a read-only original must not stop the writer.
    if (exists && S_ISREG(existing.st_mode))
      ::chmod(temporary.c_str(), existing.st_mode & 07777);
    if (durability == TDurability::OnDisk)
      SyncFile(temporary);
    Install(temporary, target, path, overwrite);
  } catch (const EFileError& error) {
    ::unlink(temporary.c_str());
    if (error.Path() == temporary)
      error.RaiseFor(path);
    throw;
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (durability == TDurability::OnDisk)
    SyncFolder(target);
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, TOverwrite overwrite,
                         TDurability durability) {
  WriteFileAtomically(
      path, [bytes](const std::string& temporary) { WriteNewFile(temporary, bytes); }, overwrite, durability);
}

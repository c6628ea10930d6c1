#include "app/app_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

QString WithSlash(QString folder) {
  if (!folder.endsWith('/'))
    folder += '/';
  return folder;
}

QString FindProgramFolder() {
  // The kernel's link needs no application object; elsewhere Qt asks the system.
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && exe.has_parent_path())
    return TAppInfo::EndWithSlash(QFile::decodeName(exe.parent_path().c_str()));
  if (QCoreApplication::instance())
    return TAppInfo::EndWithSlash(QCoreApplication::applicationDirPath());
  return QStringLiteral("./");
}

QString FindHomeFolder() {
  for (const char* name : {"HOME", "TEMP", "TMP", "TMPDIR"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
      return WithSlash(value);
  }
  return QStringLiteral("/tmp/");
}

QString FindDocumentsFolder(const QString& homeFolder) {
  const QStringList found = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
  if (!found.isEmpty() && !found.front().isEmpty())
    return TAppInfo::EndWithSlash(found.front());
  return homeFolder + QStringLiteral("Documents/");
}

}  // namespace

TAppInfo::TAppInfo() {
  ProgramFolder = FindProgramFolder();
  HomeFolder = FindHomeFolder();
  DocumentsFolder = FindDocumentsFolder(HomeFolder);
}

QString TAppInfo::RelativeToHome(const QString& path) const {
  return path.startsWith(HomeFolder, Qt::CaseSensitive) ? path.mid(HomeFolder.size()) : path;
}

QString TAppInfo::EndWithSlash(const QString& path) {
  qsizetype end = path.size();
  while (end > 0 && path[end - 1] == '/')
    --end;
  return path.left(end) + '/';
}

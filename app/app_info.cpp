/*
 * Works out the program, home and documents folders once at start, each ending in a slash, and
 * offers two path helpers. The constructor's order matters, because the documents fallback is
 * built from the home folder.
 */
#include "app/app_info.h"

#include <QFile>
#include <QStandardPaths>

#include "io/program_folder.h"

std::unique_ptr<TAppInfo> appInfo;

namespace {

QString WithSlash(QString folder) {
  if (!folder.endsWith('/'))
    folder += '/';
  return folder;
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
  // The tape exports read their loaders from the same folder.
  ProgramFolder = QFile::decodeName(::ProgramFolder().c_str());
  HomeFolder = FindHomeFolder();
  DocumentsFolder = FindDocumentsFolder(HomeFolder);
}

QString TAppInfo::RelativeToHome(const QString& path) const {
  // The prefix test is case-sensitive. With HomeFolder "/home/u/", "/home/u/pics/a.png" gives
  // "pics/a.png", while "/home/u" lacks the slash and is returned whole.
  return path.startsWith(HomeFolder, Qt::CaseSensitive) ? path.mid(HomeFolder.size()) : path;
}

QString TAppInfo::EndWithSlash(const QString& path) {
  qsizetype end = path.size();
  // "a//" trims to "a" and gains one slash. An all-slash or empty path trims to nothing and gives
  // "/".
  while (end > 0 && path[end - 1] == '/')
    --end;
  return path.left(end) + '/';
}

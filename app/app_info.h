// The folders the application needs, gathered once at start. Every folder
// path ends in exactly the "/" that EndWithSlash gives (HOME keeps its own
// form). Nothing is created or tested: they are only paths.
#pragma once

#include <QString>

#include <memory>

class TAppInfo {
public:
  // Gathers ProgramFolder, then HomeFolder, then DocumentsFolder.
  TAppInfo();

  QString HomeFolder;       // HOME, else the first of TEMP, TMP, TMPDIR, else /tmp/
  QString DocumentsFolder;  // the desktop's documents folder, else Documents in HomeFolder
  QString ProgramFolder;    // the executable's folder, where the loader tapes ship

  // path without the HomeFolder it begins with (byte for byte), else path.
  QString RelativeToHome(const QString& path) const;

  // path with every trailing "/" replaced by one; "" and "///" give "/".
  static QString EndWithSlash(const QString& path);
};

// Created first of the application objects (app/application.h).
extern std::unique_ptr<TAppInfo> appInfo;

/*
 * Tests TAppInfo's path handling. EndWithSlash should leave exactly one trailing slash, and
 * RelativeToHome should strip only a whole home folder. HomeFolder should fall back from HOME to
 * TEMP, TMP, TMPDIR and then /tmp/, with DocumentsFolder and ProgramFolder checked as well.
 * TEnvironment changes variables for one test and puts them back when it is destroyed.
 */
#include "app/app_info.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

// Sets environment variables for one test and puts the old values back.
class TEnvironment {
public:
  void Set(const char* name, std::optional<QByteArray> value) {
    // Whether the variable was set at all is saved, so a variable that was unset is unset again
    // rather than set to an empty value.
    FSaved.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    Apply(name, value);
  }
  ~TEnvironment() {
    // Restoring newest first means a name set twice ends with the value saved before its first
    // change.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
      Apply(it->first, it->second);
  }

private:
  static void Apply(const char* name, const std::optional<QByteArray>& value) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<QByteArray>>> FSaved;
};

TEST(AppInfo, EndWithSlashLeavesExactlyOne) {
  const std::array<std::pair<QString, QString>, 6> cases{{
      {"/a/b", "/a/b/"},
      {"/a/b/", "/a/b/"},
      {"/a/b///", "/a/b/"},
      {"", "/"},
      {"///", "/"},
      {"a", "a/"},
  }};
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(TAppInfo::EndWithSlash(path), expected) << path.toStdString();
}

TEST(AppInfo, RelativeToHomeCutsOnlyTheWholeHomeFolder) {
  TAppInfo info;
  info.HomeFolder = "/Users/user/";
  // The home prefix must match whole and with the same case: "/Users/username/x" and
  // "/users/user/x" stay as they are, and so does "/Users/user" without its slash.
  const std::array<std::pair<QString, QString>, 6> cases{{
      {"/Users/user/Documents/Tessellon", "Documents/Tessellon"},
      {"/Users/user/", ""},
      {"/Volumes/Work/Out", "/Volumes/Work/Out"},
      {"/Users/username/x", "/Users/username/x"},
      {"/Users/user", "/Users/user"},
      {"/users/user/x", "/users/user/x"},
  }};
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(info.RelativeToHome(path), expected) << path.toStdString();
}

TEST(AppInfo, HomeFallsBackToTheTemporaryFolder) {
  using V = std::optional<QByteArray>;
  struct TCase {
    V Home, Temp, Tmp, TmpDir;
    QString Expected;
  };
  // An empty variable counts as unset: HOME "" falls through to TEMP's "/t1". TMPDIR's "/t3/"
  // keeps a single slash, and with all four empty or all four unset the result is "/tmp/".
  const std::array<TCase, 7> cases{{
      {"/home/ann", "/t1", "/t2", "/t3", "/home/ann/"},
      {"/home/ann/", V{}, V{}, V{}, "/home/ann/"},
      {"", "/t1", "/t2", "/t3", "/t1/"},
      {V{}, "", "/t2", "/t3", "/t2/"},
      {V{}, V{}, "", "/t3/", "/t3/"},
      {"", "", "", "", "/tmp/"},
      {V{}, V{}, V{}, V{}, "/tmp/"},
  }};
  for (const auto& c : cases) {
    // The environment is built inside the loop, so each case's variables are put back before the
    // next case sets its own.
    TEnvironment env;
    env.Set("HOME", c.Home);
    env.Set("TEMP", c.Temp);
    env.Set("TMP", c.Tmp);
    env.Set("TMPDIR", c.TmpDir);
    EXPECT_EQ(TAppInfo().HomeFolder, c.Expected) << c.Expected.toStdString();
  }
}

TEST(AppInfo, DocumentsFolderComesFromTheDesktopWithOneSlash) {
  TEnvironment env;
  // No user-dirs file under this home: the desktop's default applies.
  env.Set("HOME", "/nonexistent/tessellon-home");
  // Unset so that the test does not depend on the config folder of the machine running it.
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  const TAppInfo info;
  EXPECT_EQ(info.HomeFolder, "/nonexistent/tessellon-home/");
  EXPECT_EQ(info.DocumentsFolder, "/nonexistent/tessellon-home/Documents/");
}

TEST(AppInfo, ProgramFolderHoldsTheExecutable) {
  // canonicalFilePath resolves links, so the expected value is the real path of the build's bin
  // folder with one slash added.
  const QString expected = QFileInfo(TESSELLON_BINARY_DIR "/bin").canonicalFilePath() + "/";
  EXPECT_EQ(TAppInfo().ProgramFolder, expected);
}

}  // namespace

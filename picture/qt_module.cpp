// The converter's module: Qt's picture readers, the samples, the PNG export
// and the snapshots, behind the table of raster/qt_module.h.
#include "raster/qt_module.h"

#include "picture/export_writer.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"

#include <QFile>

namespace {

// Qt's warnings (a decoder's complaint about a damaged file) are for
// developers; each failure gets its own line from the converter instead.
void QuietQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void SetUpQt() {
  static const bool ready = [] {
    qInstallMessageHandler(QuietQtMessages);
    // Nothing here draws; should Qt ever want a display, it gets none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }();
  (void)ready;
}

TSourceLoad ReadPicture(const std::string& path, const TFrame& frame) {
  SetUpQt();
  TPictureLoad loaded = ReadScaledPicture(QFile::decodeName(path.c_str()), ToFraming(frame));
  TSourceLoad result;
  result.Fault = loaded.Fault;
  result.Message = loaded.Message.toStdString();
  result.Damaged = loaded.Damaged;
  result.Screen = std::move(loaded.Screen);
  if (loaded.Ok())
    result.Picture = ToWorkImage(loaded.Picture);
  return result;
}

TWorkImage Sample(int n, const TFrame& frame) {
  SetUpQt();
  const QImage picture = SamplePicture(n);
  return ToWorkImage(frame == TFrame{} ? picture : ScaleToScreen(picture, ToFraming(frame)));
}

TBytesEx Export(const TConversion& conversion, std::string_view extension, const std::string& loaderFolder) {
  SetUpQt();
  return ExportBytes(conversion, extension, loaderFolder);
}

void SavePng(const std::string& path, const TWorkImage& picture) {
  SetUpQt();
  SavePicturePng(path, picture);
}

const TQtModule KModule{ReadPicture, Sample, Export, SavePng};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TQtModule* TessellonQtModule() { return &KModule; }

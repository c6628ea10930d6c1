/*
 * Loads sample n from the program's resources, choosing the name and extension from n, and returns
 * it as ARGB32.
 */
#include "picture/sample_pictures.h"

#include <QString>

QImage SamplePicture(int n) {
  if (n < 1 || n > SampleCount)
    return {};
  // Seventeen PNG pictures and one JPEG picture, the last.
  const QString path = QStringLiteral(":/samples/sample%1.%2")
                           .arg(n, 2, 10, QLatin1Char('0'))
                           .arg(n == SampleCount ? QStringLiteral("jpg") : QStringLiteral("png"));
  // For example, n = 3 gives ":/samples/sample03.png", and n equal to SampleCount gives the .jpg
  // name.
  QImage picture(path);
  if (picture.isNull())
    return {};
  return picture.convertToFormat(QImage::Format_ARGB32);
}

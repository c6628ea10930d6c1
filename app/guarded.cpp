#include "app/guarded.h"

#include <QApplication>
#include <QMessageBox>

void ShowError(const QString& message) {
  try {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
  } catch (...) {
    // Nothing left to tell the user with.
  }
}

// The edge of every Qt handler that can fail: exceptions must not cross the
// event loop, so each is shown in the standard error dialog and the
// application carries on.
#pragma once

#include <QString>

#include <exception>
#include <utility>

// The error dialog, titled with the application's name.
void ShowError(const QString& message);

template <class F>
void Guarded(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
}

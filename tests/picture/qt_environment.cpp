/*
 * Installs one global test environment that keeps a QGuiApplication alive for every test.
 */
#include <QGuiApplication>

#include "tests/qt_environment.h"

[[maybe_unused]] static ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment<QGuiApplication>);

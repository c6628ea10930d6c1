// As in the converter: no platform, no display.
#include <QCoreApplication>

#include "tests/qt_environment.h"

[[maybe_unused]] static ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment<QCoreApplication>);

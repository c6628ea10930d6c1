// The application objects, made and released in one place for the program,
// its tests and its benchmarks.
#pragma once

// Creates appInfo, hubMain and guiMain, in this order; the window is not
// shown. The QApplication must exist.
void CreateApplicationObjects();

// Releases the window and every application-wide object, newest first,
// while the QApplication still exists.
void FreeApplicationObjects();

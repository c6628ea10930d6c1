// The icons of the two image lists, drawn by code at every size they are
// shown at, so they stay crisp on any screen density.
#pragma once

#include <QImage>

#include <span>
#include <vector>

#include "colour/common.h"

class QIcon;
class TImageList;

// The sizes each icon is drawn at, the list's nominal 64 among them.
std::vector<int> IconResolutions();

// A disc of the palette's colours, one slice each in palette order; more
// than nine colours are laid out as an inner disc and an outer ring.
QImage PaletteIcon(std::span<const TColour> colours, int size);

enum class TUiIcon { Lab, Export, ColourTv, GreyTv, Bitmap, Tape, Folder };
QImage UiIcon(TUiIcon icon, int size);

// Seven icons: the six built-in palettes in hub order, then the grey levels
// a black-and-white set shows for the Spectrum's eight colours.
void FillPaletteIcons(TImageList& list);
// Seven icons in TUiIcon order: the "Lab" and "Export" pages first.
void FillUiIcons(TImageList& list);

// The application icon at every size it ships in (the window's resources).
QIcon ApplicationIcon();

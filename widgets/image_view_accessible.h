// The picture view as assistive technologies see it: a picture, or a button
// that can be pressed where the view takes keyboard focus.
#pragma once

// Registers the factory that gives every TImageView its interface; once is
// enough, later calls do nothing.
void InstallImageViewAccessibility();

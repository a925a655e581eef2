#pragma once

#include <QImage>

// One function per picture of the program. Each returns a new transparent ARGB image of the
// size the program's window expects; none of them needs a display or a font.
namespace pictures {

// Toolbar 128: four 33 x 33 images side by side (132 x 33) in button order: Link, Break
// connection, Update, About.
QImage toolbarStrip();

// Menu bitmaps: 162 (Link, 13 x 11), 164 (Break connection, 13 x 11), 165 (About, 10 x 13).
QImage menuLink();
QImage menuBreak();
QImage menuAbout();

// Icon 128 in one of its three sizes: 16, 32 or 48 pixels square. Any other size is drawn from
// the 48-pixel design scaled to fit.
QImage icon(int side);

// Bitmap 153 (49 x 20): the product logo of the About box.
QImage logo();

}  // namespace pictures

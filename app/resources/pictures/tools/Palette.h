#pragma once

#include <QColor>

// The sixteen colours every picture is drawn from. Keeping to one small palette makes the
// toolbar, the menu pictures, the icon and the logo read as one set; antialiased edges blend
// these colours with transparency, never with new hues.
namespace palette {

inline const QColor kInk{0x1E, 0x2A, 0x3A};  // outlines and text
inline const QColor kSteelDark{0x4A, 0x58, 0x68};
inline const QColor kSteel{0x8A, 0x98, 0xA8};
inline const QColor kSteelLight{0xC8, 0xD2, 0xDC};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
inline const QColor kBlueDark{0x1F, 0x4E, 0x99};
inline const QColor kBlue{0x2F, 0x76, 0xD2};
inline const QColor kBlueLight{0x8D, 0xBA, 0xF0};
inline const QColor kGreenDark{0x1D, 0x7A, 0x32};
inline const QColor kGreen{0x34, 0xB0, 0x4F};
inline const QColor kGreenLight{0x9B, 0xE3, 0xA8};
inline const QColor kRedDark{0xA3, 0x23, 0x1C};
inline const QColor kRed{0xE0, 0x44, 0x3A};
inline const QColor kAmber{0xF2, 0xB2, 0x33};
inline const QColor kAmberDark{0xB7, 0x79, 0x1F};
inline const QColor kTeal{0x1C, 0x8C, 0x9A};

}  // namespace palette

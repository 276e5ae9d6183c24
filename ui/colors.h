// The window's colours in one place: the named colours (the values of the CSS
// keywords of those names) and the system colours of the classic desktop
// scheme. The system colours are fixed here rather than taken from the
// desktop, so the trainer looks the same under every desktop theme.
#pragma once

#include <QRgb>

namespace Colors {

// Named colours.
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb White = 0xFFFFFFFF;
inline constexpr QRgb Blue = 0xFF0000FF;
inline constexpr QRgb Green = 0xFF008000;  // the dark green
inline constexpr QRgb Lime = 0xFF00FF00;   // the bright green of the control text's marks
inline constexpr QRgb Red = 0xFFFF0000;

// System colours, classic desktop scheme.
inline constexpr QRgb ControlDark = 0xFFA0A0A0;   // 3-D shadow grey: the window's background
inline constexpr QRgb ControlLight = 0xFFE3E3E3;  // light 3-D face: the Generate button
inline constexpr QRgb ControlText = 0xFF000000;   // text on controls
inline constexpr QRgb Menu = 0xFFF0F0F0;          // the selectors' fields
inline constexpr QRgb Info = 0xFFFFFFE1;          // the two text boxes
inline constexpr QRgb WindowText = 0xFF000000;    // text in text boxes and selectors

// The two greys of the dark look.
inline constexpr QRgb DarkField = 0xFF141414;     // RGB 20,20,20: the text boxes
inline constexpr QRgb DarkSelector = 0xFFAAAAAA;  // RGB 170,170,170: the selectors' fields

// "No colour of its own" in the layout table: the control keeps its default.
inline constexpr QRgb None = 0x00000000;

}  // namespace Colors

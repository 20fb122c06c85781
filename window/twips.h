#pragma once

#include <QRect>
#include <QSize>

// Layouts are laid down in twips (1/1440 inch); Qt places widgets in logical pixels, which are
// 1/96 inch on a desktop at 100 % and scale with it, so 15 twips make one logical pixel.
inline constexpr int TwipsPerPixel = 15;

constexpr int FromTwips(int twips) { return twips / TwipsPerPixel; }

constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return {FromTwips(left), FromTwips(top), FromTwips(width), FromTwips(height)};
}

constexpr QSize TwipsSize(int width, int height) { return {FromTwips(width), FromTwips(height)}; }

#pragma once

#include <QPixmap>

// The file list's state and attribute icons, 16 x 15 pixels, by the icon numbers the media files
// hand out (CMediaFile::GetIconIndex, GetFeatureIconIndex); 0 and the unused numbers are empty.
// Drawn by the program itself on first use. UI thread only.
namespace StateIcons {

constexpr int kCount = 30;
constexpr int kWidth = 16;
constexpr int kHeight = 15;

// The icon of a number; a null pixmap for 0, unused numbers and numbers out of range.
const QPixmap &icon(int number);

} // namespace StateIcons

#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

class CMediaFile;

// Clone Tag From: the tag of a file the user picks is copied into the other selected files, in
// one of four ways. Without a widget; UI thread only.
namespace CloneTag {

// The texts of the menu's four ways, in order.
QStringList modeTexts();
// The copy mode of CMediaFile::CopyFieldsTo for menu item 1 to 4; 0 for anything else.
uint32_t modeOf(int item);
// Copies the source's attributes into every file of `selection` but the source, in order, by
// menu item `item`; returns how many files were given them.
int apply(CMediaFile *source, const std::vector<CMediaFile *> &selection, int item);

} // namespace CloneTag

#pragma once

#include <QString>

#include <array>

// The genre names the tag editor's Genre list offers: the 148 genres of the ID3v1 list with the
// Winamp extensions, in the order the list shows them (alphabetical, with a few neighbours as
// the program has always stored them), and the completion of a typed text against them.
namespace EditorGenres {

constexpr int kGenreCount = 148;
extern const std::array<const char *, kGenreCount> GenreNames;

QString genreName(int index);

// The name the list highlights for a typed text: the first name the text begins with, else the
// first of the names sharing the longest start with it; -1 for none. A text starting with a
// letter is looked up from the names of the letter before it.
int CompleteGenre(const QString &typed);

} // namespace EditorGenres

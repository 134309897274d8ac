#pragma once

#include <QString>

// The program's messages by their numeric ids; one table for every layer.
namespace Strings {

// The text of a message id; empty for an id the table does not hold.
QString text(int id);

// The warning over files a save left half-saved that can be finished only elsewhere.
inline constexpr int kHalfSavedNotice = 230;

} // namespace Strings

#pragma once

#include <QString>

// The program's messages by their numeric ids; one table for every layer.
namespace Strings {

// The text of a message id; empty for an id the table does not hold.
QString text(int id);

} // namespace Strings

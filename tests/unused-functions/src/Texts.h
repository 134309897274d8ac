#pragma once

#include <string>

// Functions whose first parameter is a type of the standard library, one used and one not, and
// one that nothing calls at all, out of line and inline.
int countLetters(const std::string &text);
int probeStdFirstParameter(const std::string &text, int from);
int probeNobodyCalls();

// Defined in a header: compiled only where code calls it, so nowhere.
inline int probeInlineNobodyCalls()
{
    return 7;
}

/*
 * Counts letters, computes remaining length after an offset, and returns a constant.
 */
#include "Texts.h"

#include <cctype>

int countLetters(const std::string &text)
{
    int letters = 0;
    for (char c : text)
        letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
    return letters;
}

int probeStdFirstParameter(const std::string &text, int from)
{
    return int(text.size()) - from;
}

int probeNobodyCalls()
{
    return 3;
}

#pragma once

#include <QCollatorSortKey>

#include <optional>

class CMediaFile;

// The key a file sorts by in a row that sorts as text (by the program's collation), or nothing
// for rows that sort otherwise (numbers, sizes, times). Comparing two keys orders the files as
// CMediaFile::Compare does, so a sort of many files collates each file's text once instead of in
// every comparison. Any thread.
std::optional<QCollatorSortKey> textSortKey(const CMediaFile &file, int row);

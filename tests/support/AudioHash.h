#pragma once

#include <QByteArray>
#include <QString>

// The tests' own view of where the audio of a file lies, independent of TagLib: an MD5 of the
// audio bytes (the bytes outside every tag region; for Ogg the packets other than the comment
// packet). Empty when the file's structure cannot be followed. For Ogg files `crcOk` also tells
// whether every page's checksum is right.
QByteArray audioHash(const QString &path, bool *crcOk = nullptr);

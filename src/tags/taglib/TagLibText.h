#pragma once

#include <QByteArray>
#include <QString>

namespace TagLib {
class ByteVector;
class String;
} // namespace TagLib

// The one place where the program's text meets TagLib's: always as Unicode, never as Latin-1
// bytes, so that every character a tag can hold survives the trip.
TagLib::String toTagLib(const QString &text);
QString fromTagLib(const TagLib::String &text);

// Bytes (pictures, binary items) both ways.
TagLib::ByteVector toByteVector(const QByteArray &bytes);
QByteArray fromByteVector(const TagLib::ByteVector &bytes);

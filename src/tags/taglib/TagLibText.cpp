/*
 * Converts text between QString and TagLib::String through UTF-8, and copies bytes both ways by
 * pointer and size, for the TagLib back-ends.
 */
#include "TagLibText.h"

#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

TagLib::String toTagLib(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QString fromTagLib(const TagLib::String &text)
{
    // to8Bit(true) gives UTF-8, which fromStdString reads back as such.
    return QString::fromStdString(text.to8Bit(true));
}

TagLib::ByteVector toByteVector(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

QByteArray fromByteVector(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

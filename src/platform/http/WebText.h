#pragma once

#include <QByteArray>
#include <QString>

namespace platform::http {

enum class SniffMeta { No, Yes };

// The charset named by a Content-Type value ("text/html; charset=UTF-8" -> "utf-8"), lower case;
// empty when it names none.
QByteArray charsetOfContentType(const QByteArray &contentType);

// Decodes a page or body by its charset: a byte-order mark first, then the Content-Type's
// charset, then (for pages) a <meta> charset near the start, else Windows-1252, which is what
// browsers assume for unlabelled pages. Bytes a charset cannot map become U+FFFD; nothing fails.
QString decodeWebText(const QByteArray &bytes, const QByteArray &contentType, SniffMeta sniff);

} // namespace platform::http

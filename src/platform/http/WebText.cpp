#include "platform/http/WebText.h"

#include <QStringDecoder>

#include <cctype>
#include <cerrno>

#include <iconv.h>

namespace platform::http {
namespace {

// Windows-1252's 0x80-0x9F; the five holes map to the C1 controls, as browsers do.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// Any other charset goes through glibc's iconv into UTF-16; unknown names answer false.
bool decodeWithIconv(const QByteArray &bytes, const QByteArray &charset, QString *text)
{
    iconv_t cd = iconv_open("UTF-16LE", charset.constData());
    if (cd == iconv_t(-1))
        return false;
    QByteArray out;
    out.resize(bytes.size() * 4 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // output full cannot happen with four bytes out per byte in
        // An unmappable or cut-off byte becomes U+FFFD and decoding goes on after it.
        if (outLeft < 2)
            break;
        *outPtr++ = char(0xFD);
        *outPtr++ = char(0xFF);
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - qsizetype(outLeft));
    *text = QString(reinterpret_cast<const QChar *>(out.constData()), out.size() / 2);
    return true;
}

QByteArray metaCharset(const QByteArray &bytes)
{
    // Browsers look at the first 1,024 bytes for the page's own declaration.
    const QByteArray head = bytes.left(1024).toLower();
    qsizetype at = head.indexOf("charset=");
    if (at < 0)
        return {};
    at += 8;
    while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' '))
        ++at;
    qsizetype end = at;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                 head[end] == '_' || head[end] == ':' || head[end] == '.'))
        ++end;
    return head.mid(at, end - at);
}

QString decodeAs(const QByteArray &bytes, const QByteArray &charset)
{
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(bytes);
    if (charset.isEmpty() || charset == "windows-1252" || charset == "cp1252" || charset == "iso-8859-1" ||
        charset == "latin1" || charset == "us-ascii" || charset == "ascii")
        return decodeCp1252(bytes); // browsers read Latin-1 and ASCII labels as Windows-1252
    QString text;
    if (decodeWithIconv(bytes, charset, &text))
        return text;
    return decodeCp1252(bytes);
}

// application/json and the types built on it (application/problem+json, ...).
bool isJsonType(const QByteArray &contentType)
{
    QByteArray type = contentType.toLower();
    const qsizetype end = type.indexOf(';');
    if (end >= 0)
        type.truncate(end);
    type = type.trimmed();
    return type == "application/json" || (type.startsWith("application/") && type.endsWith("+json"));
}

} // namespace

QByteArray charsetOfContentType(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    QByteArray value = lower.mid(at + 8);
    const qsizetype end = value.indexOf(';');
    if (end >= 0)
        value.truncate(end);
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.mid(1, value.size() - 2);
    return value.trimmed();
}

QString decodeWebText(const QByteArray &bytes, const QByteArray &contentType, SniffMeta sniff)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16); // reads the mark for the byte order, drops it
        return decoder.decode(bytes);
    }
    QByteArray charset = charsetOfContentType(contentType);
    if (charset.isEmpty() && isJsonType(contentType))
        charset = "utf-8"; // JSON has no other encoding, and services often leave the label out
    if (charset.isEmpty() && sniff == SniffMeta::Yes)
        charset = metaCharset(bytes);
    return decodeAs(bytes, charset);
}

} // namespace platform::http

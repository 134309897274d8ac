/*
 * Text helpers for file names, numbers, colours and hex transfers, each working on its input alone
 * with no shared state. MakeValidFileName first maps every character through validCharacter, then
 * shortens each name with fitName, which measures with Utf8Size and cuts with LeftWithinBytes.
 * ScrambleHexText and UnscrambleHexText are inverses built from the same index-selected key XOR
 * and a trailing XOR check byte.
 */
#include "fields/TextUtils.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {

// An extension worth keeping when a long name is shortened: ".flac", ".m3u8", ".jpeg". A longer
// tail after the last dot is more likely part of a title ("Mr. Blue Sky").
constexpr int kMaxKeptExtensionBytes = 16;

bool isSeparator(QChar ch)
{
    return ch == QLatin1Char('/') || ch == QLatin1Char('\\');
}

// Example: a 300-byte name ending in ".flac" keeps ".flac" and its title is cut to 250 bytes. A
// dot at index 0 (".hidden") is not treated as an extension, so the whole name is cut.
QString fitName(const QString &name)
{
    if (Misc::Utf8Size(name) <= Misc::kMaxFileNameBytes)
        return name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        extension = name.mid(dot);
        // A tail with a blank or longer than 16 bytes is dropped, so the title alone gets the full
        // budget and the tail is cut along with it.
        if (Misc::Utf8Size(extension) > kMaxKeptExtensionBytes || extension.contains(QLatin1Char(' ')))
            extension.clear();
    }
    const QString title = name.left(name.size() - extension.size());
    return Misc::LeftWithinBytes(title, Misc::kMaxFileNameBytes - Misc::Utf8Size(extension)) + extension;
}

QChar validCharacter(QChar ch, bool keepSeparators)
{
    const char16_t c = ch.unicode();
    // Control characters and DEL become blanks.
    if (c < 32 || c == 127)
        return QLatin1Char(' ');
    switch (c) {
    case '"':
        return QLatin1Char('\'');
    case '*':
        return QLatin1Char('+');
    case ':':
        return QLatin1Char(';');
    case '?':
        return QChar(0xBF); // inverted question mark
    case '<':
        return QChar(0xAB); // left guillemet
    case '>':
        return QChar(0xBB); // right guillemet
    case '|':
        return QLatin1Char('.');
    case '/':
    case '\\':
        return keepSeparators ? ch : QLatin1Char('-');
    default:
        return ch;
    }
}

int hexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    // Only upper-case digits are accepted, so "ff" fails where "FF" decodes.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString fileNameOf(const QString &path)
{
    // Only "/" is a separator here; without one, -1 + 1 gives index 0 and the whole path is the
    // name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

namespace Misc {

// Bytes of `text` once the file-system layer has encoded it as UTF-8. A lone surrogate counts
// as the three bytes of the replacement character it becomes.
qsizetype Utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The longest start of `text` that fits in `budget` UTF-8 bytes without splitting a character,
// and, where possible, without splitting a letter from its accents.
QString LeftWithinBytes(const QString &text, qsizetype budget)
{
    qsizetype end = 0;
    qsizetype used = 0;
    while (end < text.size()) {
        // A pair is measured and taken as one step so the cut never falls between its halves.
        const qsizetype step =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
        const qsizetype bytes = Utf8Size(QStringView(text).mid(end, step));
        if (used + bytes > budget)
            break;
        used += bytes;
        end += step;
    }
    if (end < text.size()) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        graphemes.setPosition(end);
        if (!graphemes.isAtBoundary()) {
            const qsizetype start = graphemes.toPreviousBoundary();
            // If the cut falls inside a cluster, it backs off to the cluster's start; a start of 0
            // (or none) would give an empty result, so the cut stays inside.
            if (start > 0) // one cluster longer than a whole name is cut inside instead
                end = start;
        }
    }
    return text.left(end);
}


QString &MakeValidFileName(QString &text, FolderSeparators separators)
{
    const bool keepSeparators = separators == FolderSeparators::Keep;
    for (QChar &ch : text)
        ch = validCharacter(ch, keepSeparators);

    if (!keepSeparators) {
        text = fitName(text);
        // fill keeps the length, so "." becomes "_" and ".." becomes "__".
        if (text == QLatin1String(".") || text == QLatin1String(".."))
            text.fill(QLatin1Char('_'));
        return text;
    }
    // Relative steps in a path are the caller's to resolve; only over-long names change here.
    QString path;
    path.reserve(text.size());
    qsizetype start = 0;
    // Running to i == size treats the end as a final separator, so the last name is also fitted;
    // empty names from leading or doubled separators pass through unchanged.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        path += fitName(text.mid(start, i - start));
        if (i < text.size())
            path += text[i];
        start = i + 1;
    }
    text = path;
    return text;
}

ColorRef BlendColors(ColorRef a, ColorRef b, double percent)
{
    // Negative values fail this test too. Example: red 255 against 0 at 50 percent gives 127.5,
    // truncated to 127.
    if (!(percent >= 0)) // also NaN
        percent = 0;
    if (percent > 100)
        percent = 100;
    ColorRef mixed = 0;
    // Shifts 0, 8 and 16 cover the three channels; the fourth byte is never read or written.
    for (int shift = 0; shift <= 16; shift += 8) {
        const double channelA = (a >> shift) & 0xFF;
        const double channelB = (b >> shift) & 0xFF;
        const auto channel = static_cast<ColorRef>((channelA * percent + channelB * (100 - percent)) / 100);
        mixed |= (channel & 0xFF) << shift;
    }
    return mixed;
}

bool ExtractNumber(const QString &text, int &number)
{
    qsizetype i = 0;
    while (i < text.size() && !(text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')))
        ++i;
    if (i == text.size())
        return false;
    int value = 0;
    // Separators between digits are skipped ("1:05" gives 105) and any other character ends the
    // number ("12a3" gives 12).
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            const int digit = ch.unicode() - '0';
            // Catalogue numbers and the like can run past an int; saturate rather than wrap.
            value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        } else if (ch != QLatin1Char(':') && ch != QLatin1Char(',') && ch != QLatin1Char('.') &&
                   ch != QLatin1Char(' ')) {
            break;
        }
    }
    number = value;
    return true;
}

QString FormatNumberWithMask(int number, const QString &mask, QChar placeholder)
{
    const QString digits = QString::number(number < 0 ? 0 : number);
    const qsizetype firstPlaceholder = mask.indexOf(placeholder);
    const qsizetype placeholders = mask.count(placeholder);
    const qsizetype surplus = std::max<qsizetype>(0, digits.size() - placeholders);

    // Example: mask "Disc 0" with 12 has one placeholder and two digits, so surplus is 1 and the
    // result is 7 characters.
    QString result(mask.size() + surplus, QLatin1Char(' '));
    qsizetype out = result.size();
    qsizetype nextDigit = digits.size(); // digits are taken from the right
    for (qsizetype m = mask.size() - 1; m >= 0; --m) {
        if (mask[m] == placeholder) {
            result[--out] = nextDigit > 0 ? digits[--nextDigit] : QLatin1Char('0');
            continue;
        }
        // Just before writing the character left of the first placeholder, remaining digits are
        // flushed, so "Disc 0" with 12 places "1" before "2" and gives "Disc 12".
        if (m == firstPlaceholder - 1) {
            while (nextDigit > 0)
                result[--out] = digits[--nextDigit];
        }
        result[--out] = mask[m];
    }
    // When the first placeholder is at index 0 or the mask has none, leftover digits go in front:
    // mask "abc" with 5 gives "5abc".
    while (nextDigit > 0)
        result[--out] = digits[--nextDigit];
    return result;
}

bool UnscrambleHexText(const QString &text, QByteArray &bytes, const std::array<uint8_t, 4> &key)
{
    // `bytes` is cleared first and assigned only on success, so every false return leaves it
    // empty.
    bytes.clear();
    if (text.isEmpty())
        return true;
    if (text.size() % 2 != 0)
        return false;
    const qsizetype pairs = text.size() / 2;
    QByteArray decoded;
    decoded.reserve(pairs - 1);
    uint8_t chain = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        const auto h = static_cast<uint8_t>(high << 4 | low);
        // The last pair is the check byte, the XOR of all raw pairs before it; "00" alone decodes
        // to no bytes.
        if (i == pairs - 1) {
            if (h != chain)
                return false;
            bytes = decoded;
            return true;
        }
        uint8_t out = h;
        for (int bit = 0; bit < 4; ++bit) {
            // Only the index's four lowest bits choose key bytes: index 5 XORs key[0] and key[2],
            // and index 16 is treated like index 0.
            if (i & (qsizetype(1) << bit))
                out ^= key[bit];
        }
        decoded.append(static_cast<char>(out));
        chain ^= h;
    }
    return false; // not reached: the last pair decides
}

QString ScrambleHexText(const QByteArray &bytes, const std::array<uint8_t, 4> &key)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString text;
    text.reserve(2 * bytes.size() + 2);
    uint8_t chain = 0;
    const auto put = [&text](uint8_t value) {
        text.append(QLatin1Char(kHex[value >> 4]));
        text.append(QLatin1Char(kHex[value & 15]));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        auto out = static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 4; ++bit) {
            if (i & (qsizetype(1) << bit))
                out ^= key[bit];
        }
        put(out);
        // The check byte is taken over scrambled bytes, matching the unscrambling side, which XORs
        // the pairs before removing the key; empty input gives "00".
        chain ^= out;
    }
    put(chain);
    return text;
}

} // namespace Misc

QString GetFileExtension(const QString &path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.gz" gives "gz"; ".bashrc" gives "bashrc", since a leading dot counts here;
    // "file." gives an empty text.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

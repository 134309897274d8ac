/*
 * Builds and reads the messages of the update check and of the online synchronisation. The update
 * reply is a run of '#'-separated key:value entries. The sync request packs the program version, a
 * random key and the local definition versions into a scrambled hex parameter. The reply,
 * unscrambled with that same key, is tagged text whose elements FindClosingTag and GetTagContent
 * pick out by name, counting nesting. applySyncOutcome keeps the failure count and times, and
 * tells when failures have lasted past its limit.
 */
#include "OnlineProtocol.h"

#include "fields/TextUtils.h"

#include <QRandomGenerator>

namespace OnlineProtocol {

namespace {

// These characters end a tag name after '<': '>', a space, a tab, CR or LF.
bool isNameEnd(QChar c)
{
    return c == QLatin1Char('>') || c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\t');
}

// Past the end of the text this is false, so a name that runs to the end is not taken as complete.
bool isNameEndAt(const QString &text, qsizetype index)
{
    return index < text.size() && isNameEnd(text[index]);
}

} // namespace

// --- update check

UpdateReply parseUpdateReply(const QString &reply)
{
    UpdateReply result;
    // Text before the first '#' is ignored; each entry runs to the next '#' or to the end.
    qsizetype pos = reply.indexOf(QLatin1Char('#'));
    while (pos >= 0) {
        const qsizetype next = reply.indexOf(QLatin1Char('#'), pos + 1);
        const QString entry = reply.mid(pos + 1, next < 0 ? -1 : next - pos - 1);
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const QString key = colon < 0 ? entry : entry.left(colon);
        const QString value = colon < 0 ? QString() : entry.mid(colon + 1);
        if (key == QLatin1String("return")) {
            // Any value holding a 0, such as "0" or "10", marks the program as the latest and
            // stops at once, so entries after it are not read.
            if (!value.isEmpty() && value.contains(QLatin1Char('0'))) {
                result.latest = true;
                return result;
            }
        } else if (key == QLatin1String("name")) {
            result.name = value;
        } else if (key == QLatin1String("description")) {
            result.description = value;
        }
        pos = next;
    }
    return result;
}

QString updateUrl(const QString &base)
{
    // The base ends with '/' as validBaseUrl returns it, giving ".../checkupdate?" followed by the
    // version.
    return base + QStringLiteral("checkupdate?%1").arg(kProgramVersion);
}

// --- tag pairs

qsizetype FindClosingTag(const QString &text, qsizetype open)
{
    // The result is the '>' of a self-closing tag, the '<' of the matching close, or -1.
    if (open < 0 || open >= text.size() || text[open] != QLatin1Char('<'))
        return -1;
    qsizetype nameEnd = open + 1;
    while (nameEnd < text.size() && !isNameEnd(text[nameEnd]))
        ++nameEnd;
    if (nameEnd >= text.size() || nameEnd == open + 1)
        return -1; // no delimiter after the name, or no name at all
    const QString name = text.mid(open + 1, nameEnd - open - 1);
    const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), nameEnd);
    if (tagEnd < 0)
        return -1;
    if (text[tagEnd - 1] == QLatin1Char('/'))
        return tagEnd; // closes itself

    // Nested opening tags of the same name raise the depth and closes lower it: in
    // "<a><a></a></a>" from 0, the inner "<a" makes it 2, the first "</a>" makes it 1, and the
    // second returns 10.
    int depth = 1;
    for (qsizetype at = text.indexOf(name, tagEnd + 1); at >= 0; at = text.indexOf(name, at + 1)) {
        const qsizetype after = at + name.size();
        if (at >= 3 && text[at - 1] == QLatin1Char('/') && text[at - 2] == QLatin1Char('<') &&
            after < text.size() && text[after] == QLatin1Char('>')) {
            if (--depth == 0)
                return at - 2;
        } else if (at >= 1 && text[at - 1] == QLatin1Char('<') && isNameEndAt(text, after)) {
            ++depth;
        }
    }
    return -1;
}

bool GetTagContent(const QString &text, QString &content, const QString &tag, int n, qsizetype *searchPos)
{
    content.clear();
    if (tag.isEmpty())
        return false;
    const QString opening = QLatin1Char('<') + tag;
    qsizetype at = searchPos ? *searchPos : 0;
    int seen = 0;
    // `n` counts matches from 0, starting at *searchPos; a name that only begins with `tag` is
    // skipped.
    for (at = text.indexOf(opening, at); at >= 0; at = text.indexOf(opening, at + 1)) {
        if (!isNameEndAt(text, at + opening.size()))
            continue; // a longer name that starts with this one
        if (seen++ == n)
            break;
    }
    if (at < 0)
        return false;
    const qsizetype close = FindClosingTag(text, at);
    if (close < 0)
        return false;
    const qsizetype gt = text.indexOf(QLatin1Char('>'), at);
    // A self-closing tag's close is its own '>', so the content stays empty and the call returns
    // false.
    if (gt >= 0 && close > gt)
        content = text.mid(gt + 1, close - gt - 1);
    if (searchPos)
        *searchPos = close + tag.size() + 1;
    return !content.isEmpty();
}

// --- synchronisation

RequestKey makeRequestKey(QRandomGenerator &random)
{
    // The key goes out in the payload and later unscrambles the reply, so readSyncReply must get
    // this same key.
    RequestKey key{};
    for (uint8_t &byte : key)
        byte = uint8_t(random.bounded(255));
    return key;
}

uint32_t keyValue(const RequestKey &key)
{
    // Little-endian value of the first four bytes: bytes 1, 2, 0, 0 give 513.
    return uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
}

QByteArray syncPayload(const RequestKey &key, int lyricsVersion, int scriptsVersion)
{
    const QByteArray sep("#$#");
    // Every field ends with "#$#", the last one too.
    return "v=" + QByteArray::number(kProgramVersion) + sep + "k=" + QByteArray::number(keyValue(key)) + sep +
           "lyr=" + QByteArray::number(lyricsVersion) + sep + "dbs=" + QByteArray::number(scriptsVersion) + sep;
}

QString syncUrl(const QString &base, const RequestKey &key, int lyricsVersion, int scriptsVersion)
{
    // The version goes in plain; the whole payload goes scrambled as hex under kPayloadMasks.
    return base + QStringLiteral("onlinesync?v=%1&s=").arg(kProgramVersion) +
           Misc::ScrambleHexText(syncPayload(key, lyricsVersion, scriptsVersion), kPayloadMasks);
}

namespace {

// A definition pair: a "ver" with digits and a non-empty text within the cap.
std::optional<Definition> readDefinition(const QString &reply, const QString &tag, const QString &textTag)
{
    QString block;
    if (!GetTagContent(reply, block, tag))
        return std::nullopt;
    QString versionText;
    QString body;
    Definition definition;
    if (!GetTagContent(block, versionText, QStringLiteral("ver")) ||
        !Misc::ExtractNumber(versionText, definition.version) || !GetTagContent(block, body, textTag))
        return std::nullopt;
    // A body over kMaxDefinitionBytes in UTF-8 is refused whole rather than cut short.
    if (body.toUtf8().size() > kMaxDefinitionBytes)
        return std::nullopt;
    definition.text = body;
    return definition;
}

} // namespace

std::optional<SyncReply> readSyncReply(const QByteArray &body, const RequestKey &key)
{
    QByteArray plain;
    // Surrounding whitespace is trimmed; a body that does not unscramble with this request's key
    // gives nothing.
    if (!Misc::UnscrambleHexText(QString::fromLatin1(body.trimmed()), plain, key))
        return std::nullopt;
    const QString text = QString::fromUtf8(plain);
    SyncReply reply;
    // A missing part leaves newVersion empty or a definition unset, and the reply is still
    // returned.
    GetTagContent(text, reply.newVersion, QStringLiteral("newversion"));
    reply.lyrics = readDefinition(text, QStringLiteral("lyricsfilters"), QStringLiteral("filterscode"));
    reply.scripts = readDefinition(text, QStringLiteral("dbscripts"), QStringLiteral("script"));
    return reply;
}

bool applySyncOutcome(SyncState &state, SyncOutcome outcome, uint64_t now)
{
    constexpr uint64_t kDay = 86400;
    // Every outcome except a failed download counts as reaching the server.
    if (outcome != SyncOutcome::DownloadFailed)
        state.lastSuccess = now;
    if (outcome == SyncOutcome::Success) {
        state.failures = 0;
        state.firstFailure = 0;
        return false;
    }
    if (state.firstFailure == 0)
        state.firstFailure = now;
    // kDay is in seconds, so `now` is too: a sixth failure two days after the first returns true,
    // while a fifth never does.
    ++state.failures;
    // A clock set back makes the unsigned difference huge, which counts as more than a day.
    return state.failures > 5 && now - state.firstFailure > kDay;
}

} // namespace OnlineProtocol

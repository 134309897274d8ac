#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QRandomGenerator;

// The two conversations with the maker's site, without the network: the update check's
// "#key:value" reply, the synchronisation's scrambled request and reply with its tag pairs, and
// the bookkeeping of failed synchronisations. Pure functions, so every rule is testable.
namespace OnlineProtocol {

// The version both requests report.
inline constexpr int kProgramVersion = 23001;
// The masks the synchronisation payload is scrambled with; the server unscrambles with them.
inline constexpr std::array<uint8_t, 4> kPayloadMasks = {0x3C, 0xA5, 0x6E, 0xD1};
// A definition text larger than this is refused (the stored one is kept): they are code that
// runs later, and no real one comes near it.
inline constexpr qsizetype kMaxDefinitionBytes = 2 * 1024 * 1024;

// --- update check

struct UpdateReply {
    bool latest = false; // a "return" entry holding a 0: no update
    QString name;
    QString description;
};
UpdateReply parseUpdateReply(const QString &reply);
QString updateUrl(const QString &base);

// --- tag pairs of the synchronisation reply

// The index of the "<" of the closing tag that matches the tag opened at `open`, or of the
// ">" of a self-closing tag; -1 when there is none.
qsizetype FindClosingTag(const QString &text, qsizetype open);
// The content of the (n+1)-th pair named `tag` from `*searchPos` (0 without one); true when the
// content is not empty. With a search position and a pair found, the position moves past the
// closing tag.
bool GetTagContent(const QString &text, QString &content, const QString &tag, int n = 0,
                   qsizetype *searchPos = nullptr);

// --- synchronisation request and reply

using RequestKey = std::array<uint8_t, 4>; // byte 0 is the lowest of the 32-bit key
RequestKey makeRequestKey(QRandomGenerator &random);
uint32_t keyValue(const RequestKey &key);
// "v=23001#$#k=<key>#$#lyr=<lyrics version>#$#dbs=<scripts version>#$#".
QByteArray syncPayload(const RequestKey &key, int lyricsVersion, int scriptsVersion);
QString syncUrl(const QString &base, const RequestKey &key, int lyricsVersion, int scriptsVersion);

struct Definition {
    int version = 0;
    QString text;
};
struct SyncReply {
    QString newVersion;                  // empty: no notice
    std::optional<Definition> lyrics;    // settings 70002 and 70003
    std::optional<Definition> scripts;   // settings 70004 and 70005
};
// The reply's definitions; nothing when it does not unscramble with the request's key.
// A definition without a version, with an empty text or above the size cap is left out.
std::optional<SyncReply> readSyncReply(const QByteArray &body, const RequestKey &key);

// --- failure bookkeeping

struct SyncState {
    uint64_t lastSuccess = 0;  // 70001: time of the last download that succeeded
    int failures = 0;          // 70006
    uint64_t firstFailure = 0; // 70007: start of the current run of failures
};
enum class SyncOutcome { DownloadFailed, BadReply, Success };
// Applies one synchronisation's outcome at `now`; true when the services are to be marked down
// and the user warned.
bool applySyncOutcome(SyncState &state, SyncOutcome outcome, uint64_t now);

} // namespace OnlineProtocol

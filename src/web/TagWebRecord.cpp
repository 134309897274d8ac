#include "web/TagWebRecord.h"

#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "web/WebText.h"

#include <QStringTokenizer>

namespace TagFromWeb {

namespace {

constexpr uint8_t kRowTrack = 1;
constexpr uint8_t kRowArtist = 3;
constexpr uint8_t kRowComposer = 27;
constexpr uint8_t kRowSet = 55;
// A record of a hundred discs has a few thousand tracks; more are a script's flood, which would
// only hold the dialog filling its list.
constexpr qsizetype kMaxTracks = 5000;
// A record names a few genres; a script's flood of them (a million one-letter pieces fit in the
// answer's bound) would cost seconds to take apart and hold the window filling the genre list.
// Pieces past the bound are not looked at.
constexpr qsizetype kMaxGenres = 1000;

QStringView trimValue(QStringView value)
{
    const auto trimmed = [](QChar c) {
        return c == u'"' || c == u'\t' || c == u'\r' || c == u'\n' || c == u' ' || c == u',';
    };
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && trimmed(value[start]))
        ++start;
    while (end > start && trimmed(value[end - 1]))
        --end;
    return value.mid(start, end - start);
}

QString htmlDecoded(QString value)
{
    DecodeHtmlText(value);
    return value;
}

QString leadingDigits(const QString &text, qsizetype from = 0)
{
    qsizetype end = from;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    return text.mid(from, end - from);
}

// The first run of digits, as a number; 0 without one.
int firstNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !(text[i] >= u'0' && text[i] <= u'9'))
        ++i;
    const QString digits = leadingDigits(text, i);
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : (digits.isEmpty() ? 0 : INT_MAX);
}

enum class Level { Record, TrackList, Track, Skipped };

void finishTrack(TrackValues &track, const QString &separator)
{
    QString number = Misc::FormatNumberWithMask(firstNumber(track.value(kRowTrack)), QStringLiteral("00"));
    if (track.contains(kRowSet))
        number.prepend(leadingDigits(track.value(kRowSet)));
    track[kRowTrack] = number;
    if (separator != u"; ") {
        for (uint8_t row : {kRowArtist, kRowComposer}) {
            if (track.contains(row))
                track[row].replace(QStringLiteral("; "), separator);
        }
    }
}

} // namespace

void TagWebRecord::ClearResult()
{
    m_artist.clear();
    m_album.clear();
    m_year.clear();
    m_url.clear();
    m_picUrl.clear();
    m_genres.clear();
    m_tracks.clear();
    m_linkReach = platform::http::Reach::PublicOnly;
}

int ParseRecordText(const QString &text, int page, TagWebRecord &record, const QString &separator)
{
    record.ClearResult();
    record.m_page = page;
    if (record.m_total < 1)
        record.m_total = -1;

    QList<Level> levels{Level::Record};
    // Lines are looked at in place: a record may hold a great many, most of them of no interest.
    for (const QStringView raw : QStringTokenizer(text, u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'}')) {
            if (levels.size() > 1) // an unmatched "}" at record level is ignored
                levels.removeLast();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QStringView name = line.left(colon);
        const QStringView value = trimValue(line.mid(colon + 1));
        const bool opens = value == u"{";
        const Level level = levels.last();
        if (level == Level::Skipped) {
            if (opens)
                levels.append(Level::Skipped);
            continue;
        }
        if (level == Level::TrackList) {
            if (name[0].isDigit() && record.m_tracks.size() >= kMaxTracks) {
                levels.append(Level::Skipped);
            } else if (name[0].isDigit()) {
                auto track = TrackPtr(new TrackValues);
                (*track)[kRowTrack] = QString::number(record.m_tracks.size() + 1);
                record.m_tracks.append(track);
                // A track line opens the track whatever its value; its "}" ends it.
                levels.append(Level::Track);
            } else if (opens) {
                levels.append(Level::Skipped);
            }
            continue;
        }
        if (level == Level::Record && name == u"tracks") {
            levels.append(Level::TrackList);
            continue;
        }
        const QString v = opens ? QString() : value.toString();
        if (opens)
            levels.append(Level::Skipped);
        if (level == Level::Track) {
            if (const uint8_t row = FindFieldByKeyword(name.toString()))
                (*record.m_tracks.last())[row] = htmlDecoded(v);
            continue;
        }
        if (name == u"artist") {
            record.m_artist = htmlDecoded(v);
        } else if (name == u"album") {
            record.m_album = htmlDecoded(v);
        } else if (name == u"year") {
            record.m_year = v;
        } else if (name == u"url") {
            record.m_url = v;
        } else if (name == u"picurl") {
            record.m_picUrl = v;
        } else if (name == u"genre") {
            for (const QStringView piece : QStringTokenizer(v, u';')) {
                if (record.m_genres.size() >= kMaxGenres)
                    break;
                QString genre = piece.trimmed().toString();
                CapitalizeWords(genre);
                if (!genre.isEmpty())
                    record.m_genres.append(htmlDecoded(genre));
            }
        } else if (name == u"totalrecords") {
            int total = 0;
            if (Misc::ExtractNumber(v, total))
                record.m_total = total;
        }
    }

    record.m_joinedGenres = record.m_genres.join(separator);
    for (TrackPtr &track : record.m_tracks)
        finishTrack(*track, separator);
    return 1;
}

int ParseRecordText(const QString &text, int page, TagWebRecord &record)
{
    static Settings::Setting<QString> separator = Settings::bound(SettingIds::TagWebSeparator);
    return ParseRecordText(text, page, record, *separator);
}

} // namespace TagFromWeb

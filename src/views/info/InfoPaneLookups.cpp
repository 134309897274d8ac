/*
 * Turns the info pane's lyrics and picture requests into utility presets queued file by file,
 * asking once before existing lyrics or pictures are overwritten. It folds per-file results into
 * one status word and builds the artwork menu from the selection's most common search texts. The
 * queue and the user are reached only through the Seams callbacks, and a missing ask goes on as if
 * the answer were Yes.
 */
#include "InfoPaneLookups.h"

#include "media/MediaFile.h"

#include <algorithm>

namespace InfoPaneLookups {

namespace {

const char kSearching[] = "Searching..";
const char kSuccessful[] = "Successful";
const char kFailed[] = "Failed";

} // namespace

Presets::PPtr CreateLyricsLookupPreset(const QString &query, bool tryNext)
{
    Presets::PPtr preset;
    Presets::CreatePreset(preset, kUtilityPreset, kLyricsLookup | (tryNext ? kNextResult : 0), query, 0,
                          QString(), QString());
    return preset;
}

Presets::PPtr CreatePictureLookupPreset(const QString &query, int direction)
{
    const uint32_t step = direction > 0 ? kNextResult : direction < 0 ? kPreviousResult : 0;
    Presets::PPtr preset;
    Presets::CreatePreset(preset, kUtilityPreset, kPictureLookup | step, query, 0, QString(), QString());
    return preset;
}

// Folds one more result into the running status. An empty or Searching status takes the result's
// word. Successful followed by a failure, or Failed followed by a success, becomes Some Failed,
// which then stays because it matches neither word.
QString nextStatus(const QString &status, bool success)
{
    QString next = status;
    if (next.isEmpty() || next == QLatin1String(kSearching))
        next = QLatin1String(success ? kSuccessful : kFailed);
    const bool agrees =
        (next == QLatin1String(kSuccessful) && success) || (next == QLatin1String(kFailed) && !success);
    return agrees ? next : QStringLiteral("Some Failed");
}

Started findLyrics(const std::vector<CMediaFile *> &files, bool tryNext, const Seams &seams)
{
    if (files.empty())
        return {};
    // While lyrics lookups are backing off, the whole request is refused with error 210 (reported
    // only if reportError is set) and nothing is queued.
    if (seams.lyricsBackingOff && seams.lyricsBackingOff()) {
        if (seams.reportError)
            seams.reportError(210);
        return {};
    }
    Answer answer = Answer::Yes;
    const bool someHaveLyrics = std::any_of(files.begin(), files.end(), [](const CMediaFile *f) {
        return f->HasFlag(CMediaFile::FlagHasLyrics);
    });
    if (!tryNext && someHaveLyrics && seams.ask) {
        answer = seams.ask(QStringLiteral("Would you like to overwrite existing lyrics?\r\nClick No to skip "
                                          "files containing lyrics."));
        if (answer == Answer::Cancel)
            return {};
    }
    // Only a single-file Try Next goes to the front of the queue; every queued file shares the one
    // preset.
    const bool front = tryNext && files.size() == 1;
    const Presets::PPtr preset = CreateLyricsLookupPreset(QString(), tryNext);
    Started started{true, 0};
    for (CMediaFile *file : files) {
        // Yes overwrites every file; any other answer skips the files that already hold lyrics.
        if (answer == Answer::Yes || !file->HasFlag(CMediaFile::FlagHasLyrics)) {
            seams.queuePreset(file, preset, front);
            ++started.queued;
        }
    }
    return started;
}

Started findPictures(const std::vector<CMediaFile *> &files, const QString &queryIn, bool shared,
                     const Seams &seams)
{
    if (files.empty())
        return {};
    QString query = queryIn;
    // ">>" and "<<" step to the next or previous result and carry no query of their own.
    const int direction = query == QLatin1String(">>") ? 1 : query == QLatin1String("<<") ? -1 : 0;
    if (direction != 0)
        query.clear();
    Answer answer = Answer::Yes;
    const bool someHavePictures = std::any_of(files.begin(), files.end(), [](const CMediaFile *f) {
        return f->HasFlag(CMediaFile::FlagHasPicture);
    });
    if (direction == 0 && someHavePictures && seams.ask) {
        answer =
            seams.ask(QStringLiteral("Would you like to overwrite existing picture(s)?\r\nClick No to skip "
                                     "files containing pictures."));
        if (answer == Answer::Cancel)
            return {};
    }
    // Stepping a shared search changes the record every file of it holds: one file steps it,
    // first in the queue; the others search on their own.
    const bool stepShared = direction != 0 && shared;
    const Presets::PPtr preset = CreatePictureLookupPreset(query, 0);
    Started started{true, 0};
    bool stepped = false;
    for (CMediaFile *file : files) {
        if (answer != Answer::Yes && file->HasFlag(CMediaFile::FlagHasPicture))
            continue;
        if (stepShared && !stepped) {
            seams.queuePreset(file, CreatePictureLookupPreset(QString(), direction), true);
            stepped = true;
        } else {
            seams.queuePreset(file, preset, false);
        }
        ++started.queued;
    }
    return started;
}

ArtworkMenu buildArtworkMenu(int selected, bool shared, bool tryNextShown, const QStringList &searchTexts)
{
    ArtworkMenu menu;
    // Id 2 is the default when tryNextShown is set, else id 1; ids 2 and 3 are added only for a
    // shared search.
    const int defaultId = tryNextShown ? 2 : 1;
    auto add = [&](int id, const QString &text) {
        menu.items.push_back({MenuItem::Action, id, text, id == defaultId});
    };
    if (selected == 1 || shared) {
        add(1, QStringLiteral("Download"));
        if (shared) {
            add(2, QStringLiteral("Try Next"));
            add(3, QStringLiteral("Try Previous"));
        }
    } else {
        add(1, QStringLiteral("Get each record's own artwork"));
    }

    // Counted in the order the selection first shows them; ties keep that order.
    std::vector<std::pair<QString, int>> counts;
    for (const QString &text : searchTexts) {
        if (text.trimmed().isEmpty())
            continue;
        // Blank texts are skipped, but the rest are compared untrimmed, so texts that differ only
        // in surrounding spaces count apart.
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == text; });
        if (it == counts.end())
            counts.emplace_back(text, 1);
        else
            ++it->second;
    }
    if (!counts.empty()) {
        menu.items.push_back({MenuItem::Separator, 0, QString(), false});
        menu.items.push_back({MenuItem::Heading, 0, QStringLiteral("or Use one query for all:"), false});
        // At most four suggestions, ids 6 to 9, most frequent first. With texts A, B, A, C the
        // items are A, B, C: the strict greater-than keeps the earlier of B and C, which are tied.
        for (int id = 6; id <= 9 && !counts.empty(); ++id) {
            auto best = counts.begin();
            for (auto it = counts.begin(); it != counts.end(); ++it)
                if (it->second > best->second)
                    best = it;
            QString shown = best->first;
            // In the menu a line break shows after a space; the stored suggestion joins the lines
            // with " - " instead.
            shown.replace(QLatin1Char('\n'), QStringLiteral(" \n"));
            add(id, shown);
            menu.suggestions.append(QString(shown).replace(QStringLiteral(" \n"), QStringLiteral(" - ")));
            counts.erase(best);
        }
    }
    add(4, QStringLiteral("Custom..."));
    return menu;
}

QString customQuery(const QString &typed)
{
    QString query = typed;
    // Either " -" or "- " marks a line break: "Artist - Album" becomes "Artist\n Album", because
    // the first replacement takes the dash.
    query.replace(QStringLiteral(" -"), QStringLiteral("\n"));
    query.replace(QStringLiteral("- "), QStringLiteral("\n"));
    return query;
}

} // namespace InfoPaneLookups

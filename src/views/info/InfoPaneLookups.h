#pragma once

#include "settings/Preset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CMediaFile;

// How the info pane starts web lookups of lyrics and pictures for the editor's selection and
// sums their results up, without a widget. The queue, the finder's state and the questions are
// seams, so tests record what would be queued. UI thread.
namespace InfoPaneLookups {

// Preset flags of the lookups: lyrics 0x100, pictures 0x80; bit 19 asks for the next result
// of the last search, bit 18 for the previous one.
constexpr uint32_t kLyricsLookup = 0x100;
constexpr uint32_t kPictureLookup = 0x80;
constexpr uint32_t kNextResult = 1u << 19;
constexpr uint32_t kPreviousResult = 1u << 18;
constexpr uint32_t kUtilityPreset = 4;

Presets::PPtr CreateLyricsLookupPreset(const QString &query, bool tryNext);
// direction: +1 the next result of the last search, -1 the previous one, 0 a new search.
Presets::PPtr CreatePictureLookupPreset(const QString &query, int direction);

// The status text after one more lookup result: the first result sets "Successful" or
// "Failed"; results that disagree end in "Some Failed".
QString nextStatus(const QString &status, bool success);

enum class Answer { Yes, No, Cancel };

struct Seams {
    std::function<void(CMediaFile *, const Presets::PPtr &, bool front)> queuePreset;
    // Whether the lyrics service asked us to wait.
    std::function<bool()> lyricsBackingOff;
    std::function<void(int stringId)> reportError;
    // A Yes/No/Cancel question.
    std::function<Answer(const QString &text)> ask;
};

// What a lookup start did: nothing (no files, refused or cancelled), or the number of files
// queued (0 when every file was skipped).
struct Started {
    bool ran = false;
    int queued = 0;
};

// Lyrics for the files; `tryNext` asks for the next result of the one file's last search and
// goes to the front of the queue.
Started findLyrics(const std::vector<CMediaFile *> &files, bool tryNext, const Seams &seams);
// Pictures for the files: an empty query lets each file search its own words, ">>" and "<<"
// step the search the files share (`shared`) forward or back, any other text is one query for
// all. The step runs on a worker like every other search, at the front of the queue.
Started findPictures(const std::vector<CMediaFile *> &files, const QString &query, bool shared,
                     const Seams &seams);

// The drop-down menu of the picture Download button.
struct MenuItem {
    enum Kind { Action, Separator, Heading };
    Kind kind = Action;
    int id = 0;
    QString text;
    bool isDefault = false;
};
struct ArtworkMenu {
    std::vector<MenuItem> items;
    // What the Custom... prompt offers, as "Artist - Album".
    QStringList suggestions;
};
// `searchTexts`: each selected file's search words (artist and album on two lines).
ArtworkMenu buildArtworkMenu(int selected, bool shared, bool tryNextShown, const QStringList &searchTexts);
// The query a text typed as "Artist - Album" stands for: artist and album on two lines.
QString customQuery(const QString &typed);

} // namespace InfoPaneLookups

// Files tagged as other programs tag them: saving only a new Title through the program's own save
// keeps every other value the file holds, as mutagen and ffprobe read them.

#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "TagWriteFaults.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kNewTitle = QStringLiteral("New Title");
const QString kOldTitle = QStringLiteral("Title Dvořák 東京 €"); // as tag_corpus.py writes it

QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toString());
    return out;
}

// Every value mutagen reads, one "key=value" line each, split into the title's lines and the rest.
struct Dump {
    QStringList title;
    QStringList others;
    int id3Version = 0; // 0: no ID3v2 tag
};

Dump mutagenDump(const QString &path)
{
    const QJsonObject json = QJsonDocument::fromJson(corpusScript({QStringLiteral("dump"), path})).object();
    const QStringList titleKeys = strings(json[QStringLiteral("title")]);
    Dump dump;
    dump.id3Version = json[QStringLiteral("id3")].toInt();
    for (const QString &line : strings(json[QStringLiteral("values")])) {
        const bool title = std::any_of(titleKeys.begin(), titleKeys.end(), [&line](const QString &key) {
            return line.startsWith(key + QLatin1Char('='));
        });
        (title ? dump.title : dump.others).append(line);
    }
    return dump;
}

// What ffprobe reads: the streams' kinds and formats and every tag of the file and its streams
// but the title, as sorted "where:key=value" lines; and the title. (Its duration of an MP3 is
// left out: FFmpeg counts an APE tag before an ID3v1 tag as audio, whoever wrote the two.)
struct Probe {
    QStringList lines;
    QStringList titles;
};

Probe ffprobe(const QString &path)
{
    ProgramOptions options;
    options.limitMs = 60000;
    const ProgramResult probe =
        runProgram(QStringLiteral("ffprobe"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                    QStringLiteral("format_tags:stream=codec_name,sample_rate,channels:stream_tags"),
                    QStringLiteral("-of"), QStringLiteral("json"), path},
                   options);
    EXPECT_TRUE(probe.succeeded()) << probe.err.toStdString() << probe.whyNotStarted.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(probe.out).object();
    Probe out;
    const auto addTags = [&out](const QString &where, const QJsonObject &tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            const QString key = it.key().toLower();
            if (key == QLatin1String("title"))
                out.titles.append(it.value().toString());
            else if (key == QLatin1String("tory") || key == QLatin1String("tdor"))
                // FFmpeg names the original release date after the frame that holds it: ID3v2.3's
                // TORY (a year) or ID3v2.4's TDOR (a date). Compared by its year; mutagen's reading
                // compares the whole date.
                out.lines.append(where + QStringLiteral("original release year=") +
                                 it.value().toString().left(4));
            else
                out.lines.append(where + key + QLatin1Char('=') + it.value().toString());
        }
    };
    addTags(QStringLiteral("format:"), json[QStringLiteral("format")][QStringLiteral("tags")].toObject());
    for (const QJsonValue &stream : json[QStringLiteral("streams")].toArray()) {
        QJsonObject parameters = stream.toObject();
        addTags(QStringLiteral("stream:"), parameters.take(QStringLiteral("tags")).toObject());
        out.lines.append(QStringLiteral("stream=") +
                         QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)));
    }
    out.lines.sort();
    return out;
}

// The lines of `before` missing from `after`, and those `after` gained, for a readable failure.
QString differences(const QStringList &before, const QStringList &after)
{
    QStringList lines;
    for (const QString &line : before)
        if (!after.contains(line))
            lines << QStringLiteral("lost: ") + line;
    for (const QString &line : after)
        if (!before.contains(line))
            lines << QStringLiteral("new:  ") + line;
    return lines.join(QLatin1Char('\n'));
}

// Reads the file as the list does, sets its Title and saves it as the editor's save does.
void saveTitle(const QString &path, const QString &title)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    ASSERT_TRUE(file->ReadTags(true));
    ASSERT_TRUE(file->SetField(FieldTitle, title));
    EXPECT_TRUE(file->SaveChanges(true));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed));
    EXPECT_EQ(file->GetField(FieldTitle), title);
    map.RemoveFile(file);
}

int rowNamed(const char *name)
{
    for (int row = 1; row < kFieldCount; ++row) {
        if (std::strcmp(g_Fields[row].Name, name) == 0)
            return row;
    }
    ADD_FAILURE() << "no row " << name;
    return FieldTitle;
}

// The value of a row as the list shows it when the file is read.
QString shownValue(const QString &path, int row)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    EXPECT_TRUE(file->ReadTags(true));
    const QString value = file->GetField(row);
    map.RemoveFile(file);
    return value;
}

} // namespace

TEST(TitleSaveKeepsTags, EveryOtherValueAsOtherProgramsWroteIt)
{
    // A row as the window shows it, before the saves and after them: several values of a field
    // shown together, a list's entries as the file holds them.
    struct Shown {
        int row;
        const char *value;
    };
    const Shown artists{FieldArtist, "First;Second"};
    const Shown slashed{FieldArtist, "First/Second"}; // mutagen joins an ID3v2.3 frame's values so
    const Shown involved{rowNamed("Involved People"), "Ann Keys;;Arr Anger"};
    struct Case {
        const char *name;
        const char *tone;   // the untagged fixture
        const char *writer; // how tag_corpus.py tags it
        int id3Saved;       // the ID3v2 version saved (0: no ID3v2 tag)
        Shown shown;
        // What ffprobe reads otherwise after the saves, as differences() lists it; none: nothing.
        const char *probedChange = nullptr;
    };
    const Case cases[] = {
        {"MP3, ID3v2.4 with frames ID3v2.3 has no place for", "tone.mp3", "id3v24", 4, artists},
        {"MP3, ID3v2.4 holding only what ID3v2.3 holds", "tone.mp3", "id3v24-plain", 3, artists},
        {"MP3, ID3v2.3", "tone.mp3", "id3v23", 3, slashed},
        {"MP3, ID3v2.4 and APE", "tone.mp3", "id3v24-ape", 4, artists},
        {"MP3, ID3v2.4 and APE with an empty item", "tone.mp3", "id3v24-ape-odd", 4, artists},
        // A tag whose version does not match its frames: kept in the version that holds them.
        {"MP3, ID3v2.3 holding ID3v2.4 frames", "tone.mp3", "id3v23-with-v24", 4, slashed},
        {"MP3, ID3v2.4 holding ID3v2.3 frames", "tone.mp3", "id3v24-with-v23", 4, artists},
        {"ADTS AAC, ID3v2.4", "tone.aac", "id3v24", 4, artists},
        {"ADTS AAC, ID3v2.3", "tone.aac", "id3v23", 3, slashed},
        {"ADTS AAC, ID3v2.3 holding ID3v2.4 frames", "tone.aac", "id3v23-with-v24", 4, slashed},
        // Every container with an ID3v2 tag keeps the same frames as an MP3.
        {"AIFF, ID3v2.4", "tone.aiff", "id3v24", 4, artists},
        {"AIFF, ID3v2.3", "tone.aiff", "id3v23", 3, slashed},
        {"WAV, ID3v2.4", "tone.wav", "id3v24", 4, artists},
        {"WAV, ID3v2.3", "tone.wav", "id3v23", 3, slashed},
        {"DSF, ID3v2.4", "tone.dsf", "id3v24", 4, artists},
        {"DSF, ID3v2.3", "tone.dsf", "id3v23", 3, slashed},
        {"DSDIFF, ID3v2.4", "tone.dff", "id3v24", 4, artists},
        {"DSDIFF, ID3v2.3", "tone.dff", "id3v23", 3, slashed},
        {"TrueAudio, ID3v2.4", "tone.tta", "id3v24", 4, artists},
        {"TrueAudio, ID3v2.3", "tone.tta", "id3v23", 3, slashed},
        {"TrueAudio, ID3v2.3 holding ID3v2.4 frames", "tone.tta", "id3v23-with-v24", 4, slashed},
        {"Musepack, APE", "tone.mpc", "ape", 0, artists},
        {"WavPack, APE", "tone.wv", "ape", 0, artists},
        {"Monkey's Audio, APE", "tone.ape", "ape", 0, artists},
        {"Musepack, APE with an empty item", "tone.mpc", "ape-odd", 0, artists},
        {"WavPack, APE with an empty item", "tone.wv", "ape-odd", 0, artists},
        {"Monkey's Audio, APE with an empty item", "tone.ape", "ape-odd", 0, artists},
        {"FLAC, Xiph and picture blocks", "tone.flac", "xiph", 0, artists},
        {"Ogg Vorbis, Xiph", "tone.ogg", "xiph", 0, artists},
        {"Ogg Opus, Xiph", "tone.opus", "xiph", 0, artists},
        {"Ogg FLAC, Xiph", "tone.oga", "xiph", 0, artists},
        {"Ogg Speex, Xiph", "tone.spx", "xiph", 0, artists},
        // Empty values, a key twice with one value, keys in odd case.
        {"FLAC, Xiph with empty fields", "tone.flac", "xiph-odd", 0, {FieldArtist, "First;Second;Second"}},
        {"Ogg Vorbis, Xiph with empty fields",
         "tone.ogg",
         "xiph-odd",
         0,
         {FieldArtist, "First;Second;Second"}},
        {"Ogg Opus, Xiph with empty fields",
         "tone.opus",
         "xiph-odd",
         0,
         {FieldArtist, "First;Second;Second"}},
        {"Ogg FLAC, Xiph with empty fields", "tone.oga", "xiph-odd", 0, {FieldArtist, "First;Second;Second"}},
        {"Ogg Speex, Xiph with empty fields",
         "tone.spx",
         "xiph-odd",
         0,
         {FieldArtist, "First;Second;Second"}},
        {"MP4, atoms", "tone.m4a", "mp4", 0, artists},
        {"ASF, attributes", "tone.wma", "asf", 0, {FieldArtist, "Artist"}},
        // Several values of one field, and shapes that other taggers leave.
        // FFmpeg reads one artist, the last Author it meets. TagLib writes the further values of an
        // Author into the extended content description, which FFmpeg reads after the content
        // description, where mutagen wrote them into the metadata library: FFmpeg then reads the
        // second. Both stay, as mutagen reads them.
        {"ASF, an artist of two values", "tone.wma", "asf-artists", 0, artists,
         "lost: format:artist=First\nnew:  format:artist=Second"},
        {"Matroska, one tag holding ARTIST twice (mkvmerge)", "tone.mka", "matroska-one-tag", 0, artists},
        {"Matroska, two untyped tags each with an ARTIST (mkvmerge)", "tone.mka", "matroska-two-tags", 0,
         artists},
        // A German translation beside an artist without a language of its own ("und"): shown apart.
        {"Matroska, an artist and its translation (mkvmerge)", "tone.mka", "matroska-translated", 0,
         {FieldArtist, "Artist"}},
        {"MP3, ID3v2.3 with kid3's involved people, an entry empty", "tone.mp3", "id3v23-kid3", 3, involved},
        // eyeD3's full original release date (XDOR) goes to the ID3v2.4 tag's TDOR.
        {"MP3, ID3v2.3 from eyeD3 holding ID3v2.4 frames", "tone.mp3", "id3v23-eyed3-with-v24", 4, slashed},
        {"ADTS AAC, ID3v2.3 from eyeD3 holding ID3v2.4 frames", "tone.aac", "id3v23-eyed3-with-v24", 4,
         slashed},
        {"AIFF, ID3v2.3 from eyeD3 holding ID3v2.4 frames", "tone.aiff", "id3v23-eyed3-with-v24", 4, slashed},
        {"DSF, ID3v2.3 from eyeD3 holding ID3v2.4 frames", "tone.dsf", "id3v23-eyed3-with-v24", 4, slashed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.tone));
        corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        const Dump before = mutagenDump(path);
        const Probe probedBefore = ffprobe(path);
        ASSERT_FALSE(before.title.isEmpty());
        const QString shownBefore = shownValue(path, c.shown.row);
        EXPECT_EQ(shownBefore, QString::fromUtf8(c.shown.value)) << "as read: " << qPrintable(shownBefore);

        // Twice: the second save starts from what the program itself wrote (which a second save
        // could mend, so the first is checked too).
        saveTitle(path, QStringLiteral("First Title"));
        const QString lostFirst = differences(before.others, mutagenDump(path).others);
        EXPECT_TRUE(lostFirst.isEmpty()) << "first save\n" << qPrintable(lostFirst);
        saveTitle(path, kNewTitle);

        const Dump after = mutagenDump(path);
        const QString shownAfter = shownValue(path, c.shown.row);
        EXPECT_EQ(shownAfter, QString::fromUtf8(c.shown.value))
            << "after the saves: " << qPrintable(shownAfter);
        // ID3v2.3 unless the tag holds what ID3v2.3 would lose (or the container keeps ID3v2.4).
        EXPECT_EQ(after.id3Version, c.id3Saved);
        const QString lost = differences(before.others, after.others);
        EXPECT_TRUE(lost.isEmpty()) << qPrintable(lost);
        EXPECT_EQ(after.title.size(), before.title.size());
        for (const QString &line : after.title)
            EXPECT_TRUE(line.contains(kNewTitle)) << qPrintable(line);
        const Probe probedAfter = ffprobe(path);
        const QString probedLost = differences(probedBefore.lines, probedAfter.lines);
        EXPECT_EQ(probedLost, QString::fromUtf8(c.probedChange ? c.probedChange : ""))
            << qPrintable(probedLost);
        // The new title where FFmpeg read the old one (it reads none from a WAV's or DSDIFF file's
        // ID3v2 tag), and the titles of the pictures' streams as they were.
        QStringList otherTitles = probedBefore.titles;
        const bool titleRead = otherTitles.removeAll(kOldTitle) > 0;
        QStringList titlesAfter = probedAfter.titles;
        EXPECT_EQ(titlesAfter.removeAll(kNewTitle) > 0, titleRead)
            << qPrintable(probedAfter.titles.join(u','));
        otherTitles.sort();
        titlesAfter.sort();
        EXPECT_EQ(titlesAfter, otherTitles);
    }
}

// An MP3's or AAC's tag that stays ID3v2.4 keeps a mood: Mood is taken, saved and read back, and
// the tag is ID3v2.4, whether it was or it said ID3v2.3 but held ID3v2.4 frames. A tag saved as
// ID3v2.3 (an ID3v2.3 tag, or none yet) refuses it.
// eyeD3's full original date (XDOR) goes to TDOR when the tag becomes ID3v2.4, but a date the user
// types is what the file keeps, even one that begins that date.
TEST(TitleSaveKeepsTags, AnOriginalDateTypedReplacesEyeD3sFullDate)
{
    const int originalTime = rowNamed("Original Release Time");
    for (const char *typed : {"1999-04", "2001-02-03"}) {
        SCOPED_TRACE(typed);
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("tone.mp3"));
        corpusScript({QStringLiteral("write"), QStringLiteral("id3v23-eyed3-with-v24"), path});
        CMediaFileMap &map = CMediaFileMap::instance();
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        ASSERT_TRUE(file->SetField(originalTime, QString::fromLatin1(typed)));
        EXPECT_TRUE(file->SaveChanges(true));
        map.RemoveFile(file);
        EXPECT_EQ(shownValue(path, originalTime), QString::fromLatin1(typed));
        const QJsonObject frames = mutagenTags(path)
                                       .value(QStringLiteral("id3"))
                                       .toObject()
                                       .value(QStringLiteral("frames"))
                                       .toObject();
        EXPECT_EQ(frames.value(QStringLiteral("TDOR")).toArray(), QJsonArray{QString::fromLatin1(typed)});
    }
}

TEST(TitleSaveKeepsTags, MoodIsTakenWhereTheTagIsId3v24)
{
    const struct {
        const char *fixture;
        const char *writer; // how tag_corpus.py tags it; none: the fixture as it is
        bool kept;
    } cases[] = {
        {"rich-date.mp3", nullptr, true},      {"tagged.aac", nullptr, true},
        {"tagged.mp3", nullptr, false},        {"tone.aac", nullptr, false},
        {"tone.mp3", "id3v23-with-v24", true}, {"tone.aac", "id3v23-with-v24", true},
        {"tone.mp3", "id3v23", false},
    };
    const int mood = 39;
    CMediaFileMap &map = CMediaFileMap::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixture << " " << (c.writer ? c.writer : ""));
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        if (c.writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        EXPECT_EQ(file->FieldRefusal(mood).isEmpty(), c.kept) << qPrintable(file->FieldRefusal(mood));
        EXPECT_EQ(file->SetField(mood, QStringLiteral("Calm")), c.kept);
        EXPECT_TRUE(file->SaveChanges(true));
        map.RemoveFile(file);
        if (!c.kept)
            continue;
        EXPECT_EQ(field(*openMedia(path), mood), QStringLiteral("Calm"));
        const QJsonObject id3 = mutagenTags(path).value(QStringLiteral("id3")).toObject();
        EXPECT_EQ(id3.value(QStringLiteral("version")).toInt(), 4);
        EXPECT_EQ(id3.value(QStringLiteral("frames")).toObject().value(QStringLiteral("TMOO")).toArray(),
                  QJsonArray{QStringLiteral("Calm")});
    }
}

namespace {

// Every value the file's rows show, but those of the file system and the moment.
QStringList shownValues(CMediaFile *file)
{
    QStringList values;
    for (int row = FieldTrack; row < FieldSelf; ++row) {
        if ((row >= FieldFileName && row <= FieldFileAttributes) || row == FieldTemp ||
            row == FieldTemp + 1 || (row >= FieldMarker && row <= FieldSelOrder))
            continue;
        values.append(
            QStringLiteral("%1 %2=%3").arg(row).arg(QLatin1String(g_Fields[row].Name), file->GetField(row)));
    }
    return values;
}

// What a new read of the file shows, by an object of its own.
QStringList freshlyRead(const QString &path)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    EXPECT_TRUE(file->ReadTags(true));
    const QStringList values = shownValues(file);
    map.RemoveFile(file);
    return values;
}

} // namespace

// After a save the window shows what the file now holds, as a new read of it would show it:
// values a tag keeps in its own way (a date ID3v2.3 shortens, a genre number) included, whether
// the save's parse serves the read-back or the file is read again.
TEST(SavedValuesShown, AsANewReadOfTheFileShowsThem)
{
    const int originalTime = rowNamed("Original Release Time");
    const int mood = rowNamed("Mood");
    const QString odd = QStringLiteral("Dvořák 東京 €");
    struct Edit {
        int row;
        QString value;
    };
    const std::vector<std::vector<Edit>> edits = {
        {{FieldTitle, QStringLiteral("New Title")}},
        {{FieldTitle, odd}},
        {{FieldYear, QStringLiteral("2021-03-04")}},
        {{FieldYear, QStringLiteral("2021-03-04T10:20:30")}},
        {{FieldYear, QStringLiteral("2021-03")}},
        {{FieldYear, QStringLiteral("2021")}, {FieldTitle, QStringLiteral("With a year")}},
        {{FieldYear, QString()}},
        {{FieldGenre, QStringLiteral("(17)")}},
        {{FieldGenre, QStringLiteral("17")}},
        {{FieldGenre, QStringLiteral("Rock;Jazz")}},
        {{FieldTrack, QStringLiteral("3/12")}},
        {{FieldArtist, QStringLiteral("A;B")}},
        {{FieldComment, QStringLiteral("Neu ") + odd}},
        {{FieldComment, QString()}},
        {{FieldAlbum, QString()}},
        {{originalTime, QStringLiteral("2001-02-03")}},
        {{FieldLyrics, QStringLiteral("one\ntwo ") + odd}},
        {{mood, QStringLiteral("Calm")}},
    };
    struct Source {
        const char *name;
        const char *fixture;
        const char *writer; // how tag_corpus.py tags it; none: the fixture as it is
    };
    const Source sources[] = {
        {"the program's own ID3v2.3", "tagged.mp3", nullptr},
        {"ID3v2.3 with its date frames", "rich-date.mp3", nullptr},
        {"ID3v2.3 as mutagen writes it", "tone.mp3", "id3v23"},
        {"ID3v2.4 with frames ID3v2.3 has no place for", "tone.mp3", "id3v24"},
        {"ID3v2.4 holding only what ID3v2.3 holds", "tone.mp3", "id3v24-plain"},
        {"ID3v2.4 and APE", "tone.mp3", "id3v24-ape"},
        {"ID3v2.3 holding ID3v2.4 frames", "tone.mp3", "id3v23-with-v24"},
        {"ID3v2.4 holding ID3v2.3 frames", "tone.mp3", "id3v24-with-v23"},
        {"AAC, ID3v2.3 holding ID3v2.4 frames", "tone.aac", "id3v23-with-v24"},
        {"AIFF, ID3v2.4", "tone.aiff", "id3v24"},
        {"WAV, ID3v2.3", "tone.wav", "id3v23"},
        {"DSF, ID3v2.4", "tone.dsf", "id3v24"},
        {"DSDIFF, ID3v2.3", "tone.dff", "id3v23"},
        {"TrueAudio, ID3v2.3 holding ID3v2.4 frames", "tone.tta", "id3v23-with-v24"},
        {"FLAC, Xiph with empty fields", "tone.flac", "xiph-odd"},
        {"Ogg Vorbis, Xiph with empty fields", "tone.ogg", "xiph-odd"},
        {"Ogg Opus, Xiph with empty fields", "tone.opus", "xiph-odd"},
        {"WavPack, APE with an empty item", "tone.wv", "ape-odd"},
        {"ID3v2.4 and APE with an empty item", "tone.mp3", "id3v24-ape-odd"},
        {"ID3v2.3 with kid3's involved people, an entry empty", "tone.mp3", "id3v23-kid3"},
        {"ID3v2.3 from eyeD3 holding ID3v2.4 frames", "tone.mp3", "id3v23-eyed3-with-v24"},
        {"ASF, an artist of two values", "tone.wma", "asf-artists"},
        {"Matroska, one tag holding ARTIST twice", "tone.mka", "matroska-one-tag"},
        {"Matroska, two untyped tags each with an ARTIST", "tone.mka", "matroska-two-tags"},
    };
    CMediaFileMap &map = CMediaFileMap::instance();
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        TempDir dir;
        const QString extension = QFileInfo(QString::fromLatin1(source.fixture)).suffix();
        const QString original =
            dir.copyFixture(QString::fromLatin1(source.fixture), QStringLiteral("original.") + extension);
        if (source.writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(source.writer), original});
        for (size_t i = 0; i < edits.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "edit " << i << ", row " << edits[i].front().row);
            const QString path = dir.path(QStringLiteral("%1.%2").arg(i).arg(extension));
            ASSERT_TRUE(QFile::copy(original, path));
            CMediaFile *file = map.GetOrCreate(path);
            file->UpdateFileInfo();
            ASSERT_TRUE(file->ReadTags(true));
            for (const Edit &edit : edits[i])
                file->SetField(edit.row, edit.value);
            // A value the tag cannot keep fails the save and stays an edit: nothing to compare. It
            // is refused before the save, or the new read after it finds nothing of it in the file
            // (Xiph and APE tags have no key for an original release time). No save fails
            // otherwise: a value the file keeps in its own way is no loss.
            Upstairs up;
            const bool saved = file->SaveChanges(true);
            const bool refused = std::any_of(edits[i].begin(), edits[i].end(), [&](const Edit &edit) {
                const QString held = QStringLiteral("%1 \"%2\" (it holds none)")
                                         .arg(QLatin1String(g_Fields[edit.row].Name), edit.value);
                return !edit.value.isEmpty() &&
                       (!file->FieldRefusal(edit.row).isEmpty() ||
                        (!up.errors.details().empty() && up.errors.details().back().contains(held)));
            });
            EXPECT_TRUE(saved || refused)
                << (up.errors.details().empty() ? std::string() : up.errors.details().back().toStdString());
            const QStringList shown = shownValues(file);
            map.RemoveFile(file); // the next object for the path is a new one
            if (saved) {
                const QString differ = differences(freshlyRead(path), shown);
                EXPECT_TRUE(differ.isEmpty()) << qPrintable(differ);
            }
        }
    }
}

// Saves one after another while the parse is held, as the queue holds it over a file's actions:
// each save starts from what the one before left, and the window shows what the file holds.
TEST(SavedValuesShown, AfterSavesOneAfterAnotherOnAHeldParse)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.mp3"));
    corpusScript({QStringLiteral("write"), QStringLiteral("id3v23"), path});
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    file->HoldParse();
    ASSERT_TRUE(file->ReadTags(true));
    // ID3v2.3 keeps a time to the minute.
    ASSERT_TRUE(file->SetField(FieldYear, QStringLiteral("1999-12-31T23:59:58")));
    ASSERT_TRUE(file->SaveChanges(true));
    ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("One")));
    ASSERT_TRUE(file->SaveChanges(true));
    ASSERT_TRUE(file->SetField(FieldAlbum, QStringLiteral("Two")));
    ASSERT_TRUE(file->SaveChanges(true));
    file->ReleaseParse();
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified));
    const QStringList shown = shownValues(file);
    map.RemoveFile(file);
    const QStringList read = freshlyRead(path);
    const QString differ = differences(read, shown);
    EXPECT_TRUE(differ.isEmpty()) << qPrintable(differ);
    EXPECT_TRUE(read.contains(QStringLiteral("%1 Title=One").arg(FieldTitle)))
        << qPrintable(read.join(u'\n'));
    EXPECT_TRUE(read.contains(QStringLiteral("%1 Album=Two").arg(FieldAlbum)))
        << qPrintable(read.join(u'\n'));
    EXPECT_TRUE(read.contains(QStringLiteral("%1 Year=1999-12-31T23:59").arg(FieldYear)))
        << qPrintable(read.join(u'\n'));
}

// A writer that reports success but leaves a value out: the save's result is read back before it
// becomes the file, so the file stays byte for byte as it was, and the save fails naming the file
// and the value it would not keep. The edits stay for the next save, which writes them once the
// writer keeps them. Each back-end's writer, saving in place and (with a comment too large for
// the tag's room, so that the audio moves) by a new file renamed over the old one.
TEST(SavedValuesShown, ASaveWhoseFileDoesNotShowAValueIsNotSaved)
{
    const struct {
        const char *tone;
        const char *writer; // how tag_corpus.py tags it first; none: the fixture as it is
        bool rewrite;
    } cases[] = {
        {"tone.mp3", "id3v23", false},  {"tone.mp3", "id3v23", true}, {"tone.flac", "xiph", false},
        {"tone.flac", "xiph", true},    {"tone.wv", "ape", false},    {"tone.ogg", "xiph", false},
        {"tone.aiff", "id3v24", false}, {"tone.m4a", "mp4", false},   {"tone.m4a", "mp4", true},
        {"tone.wma", "asf", false},     {"tone.aac", nullptr, false}, {"tone.aac", nullptr, true},
        {"tone.mka", nullptr, false},   {"tone.mka", nullptr, true},
    };
    const QString artist = QStringLiteral("Kept Artist");
    const QString artistName = QString::fromLatin1(g_Fields[FieldArtist].Name);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tone << (c.rewrite ? ", rewritten" : ", in place"));
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.tone));
        if (c.writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        const QByteArray before = fileBytes(path);
        struct stat was {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        ASSERT_TRUE(file->SetField(FieldTitle, kNewTitle));
        ASSERT_TRUE(file->SetField(FieldArtist, artist));
        const QString comment = c.rewrite ? QString(300 * 1024, QLatin1Char('c')) : QString();
        if (c.rewrite) {
            ASSERT_TRUE(file->SetField(FieldComment, comment));
        }
        TagWriteFaults::dropOnWrite(FieldArtist);
        const bool saved = file->SaveChanges(true);
        TagWriteFaults::dropOnWrite(0);
        EXPECT_FALSE(saved);
        EXPECT_EQ(fileBytes(path), before) << "the file was changed";
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino) << "another file took the file's place";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a save left a file";
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaved));
        ASSERT_EQ(up.errors.count(215), 1);
        const QString why = up.errors.details().back();
        EXPECT_TRUE(why.contains(path)) << qPrintable(why);
        EXPECT_TRUE(why.contains(QStringLiteral("%1 \"%2\"").arg(artistName, artist))) << qPrintable(why);
        EXPECT_TRUE(why.contains(QStringLiteral("the file was left as it is"))) << qPrintable(why);
        EXPECT_FALSE(why.contains(QString::fromLatin1(g_Fields[FieldTitle].Name) + QLatin1Char(' ')))
            << qPrintable(why);
        EXPECT_EQ(file->GetField(FieldArtist), artist) << "the edit was dropped";

        EXPECT_TRUE(file->SaveChanges(true));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified));
        forget(file);
        // The shape the row stands for: a rewrite puts a new file in the old one's place (the MP4
        // writer never does: it writes the grown "moov" at the end of the file). Small edits fit
        // in place in the MP3, FLAC, WavPack, AIFF and MP4 files; the others' tags have no room
        // to spare, and their saves are rewrites too.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        const bool mp4 = QString::fromLatin1(c.tone).endsWith(QLatin1String(".m4a"));
        if (c.rewrite && !mp4) {
            EXPECT_NE(now.st_ino, was.st_ino) << "the save was not a rewrite";
        }
        const QStringList read = freshlyRead(path);
        EXPECT_TRUE(read.contains(QStringLiteral("%1 %2=%3").arg(FieldArtist).arg(artistName, artist)))
            << qPrintable(read.join(u'\n'));
        EXPECT_TRUE(read.contains(QStringLiteral("%1 %2=%3")
                                      .arg(FieldTitle)
                                      .arg(QLatin1String(g_Fields[FieldTitle].Name), kNewTitle)))
            << qPrintable(read.join(u'\n'));
    }
}

// A file read with a damaged tag raises one warning that names the file and the fault; a file whose
// tag is whole, as other programs write it (empty comment fields included), raises none. A damaged
// ID3v2 tag is said in the ID3v2 tag's own message, a file whose tag cannot be read at all in the
// message of an unread file. A Title save of a damaged file is refused with the fault, and the file
// is left byte for byte as it was.
TEST(ReadWarning, NamesTheFileAndTheFaultFound)
{
    const int damagedTag = 223;
    const int damagedId3v2 = 224;
    const int unreadable = 171;
    const struct {
        const char *fixture;
        const char *writer; // how tag_corpus.py tags it; none: the fixture as it is
        const char *fault;  // UTF-8; none: no warning
        int message = damagedTag;
    } cases[] = {
        {"tone.flac", "xiph-odd", nullptr},
        {"tone.ogg", "xiph-odd", nullptr},
        {"tone.wv", "ape-odd", nullptr},
        {"tone.mp3", "id3v23-with-v24", nullptr},
        {"tone.mp3", "id3v23-small", nullptr},
        {"tone.m4a", "mp4", nullptr},
        {"damaged-picture.flac", nullptr, "a picture of its tag claims more bytes than the picture holds"},
        {"joined-fields.ogg", nullptr, "a picture of its comment is not valid base64"},
        // An item of the MP4 item list too small for what it holds, one too large for the list,
        // the list too large for its "meta" atom.
        {"tone.m4a", "damaged-mp4-item-small",
         "an atom of its tag (\"data\" in \"\u00a9nam\") claims more bytes than the \"\u00a9nam\" atom "
         "holds"},
        {"tone.m4a", "damaged-mp4-item-large",
         "an atom of its tag (\"\u00a9nam\" in \"ilst\") claims more bytes than the \"ilst\" atom holds"},
        {"tone.m4a", "damaged-mp4-ilst-large",
         "an atom of its tag (\"ilst\" in \"meta\") claims more bytes than the \"meta\" atom holds"},
        {"tone.mp3", "damaged-id3-frame",
         "a frame of its ID3v2 tag (\"TIT2\") claims more bytes than the tag holds", damagedId3v2},
        // Never read: why is said all the same.
        // An APE tag whose size runs past the file's start: TagLib reads none, and a save would
        // write a new one beside it.
        {"tone.mp3", "damaged-ape-size", "its APE tag claims more bytes than the file has"},
        {"tone.wv", "damaged-ape-size", "its APE tag claims more bytes than the file has"},
        {"tone.mp3", "damaged-id3-size", "its ID3v2 tag claims more bytes than the file has", unreadable},
        {"tone.flac", "damaged-flac-long", "its metadata block claims more bytes than the file has",
         unreadable},
        {"tone.flac", "damaged-flac-short", "metadata block", unreadable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixture << " " << (c.writer ? c.writer : ""));
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        if (c.writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        const QByteArray before = fileBytes(path);
        CMediaFile *file = openRead(path);
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagRead), c.message != unreadable);
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagTagDamaged), c.fault && c.message != unreadable);
        for (int message : {damagedTag, damagedId3v2, unreadable})
            EXPECT_EQ(up.errors.count(message), c.fault && message == c.message ? 1 : 0) << message;
        if (!c.fault) {
            forget(file);
            continue;
        }
        const QString fault = QString::fromUtf8(c.fault);
        if (up.errors.details().empty()) {
            ADD_FAILURE() << "nothing was said of the fault";
            forget(file);
            continue;
        }
        const QString detail = up.errors.details().front();
        EXPECT_TRUE(detail.contains(QLatin1Char('\'') + QFileInfo(path).fileName() + QLatin1Char('\'')))
            << qPrintable(detail);
        EXPECT_TRUE(detail.contains(fault)) << qPrintable(detail);
        if (c.message != unreadable) {
            // The save is refused, with the fault, before anything is written.
            ASSERT_TRUE(file->SetField(FieldTitle, kNewTitle));
            EXPECT_FALSE(file->SaveChanges(true));
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed));
            EXPECT_EQ(up.errors.count(215), 1);
            EXPECT_TRUE(up.errors.details().back().contains(fault)) << qPrintable(up.errors.details().back());
            // Said as a damaged tag, not as a disk that may not be writable.
            int kind = -1;
            EXPECT_TRUE(file->SaveProblem(&kind).contains(fault));
            EXPECT_EQ(kind, int(MediaServices::SaveFailure::Damaged));
        }
        forget(file);
        EXPECT_TRUE(fileBytes(path) == before) << "the damaged file was written";
    }
}

namespace {

// The bytes of a module's title field in its header (an independent reading: mutagen has no
// module reader), up to its first zero byte.
QByteArray moduleTitleField(const QString &path)
{
    const QString extension = QFileInfo(path).suffix();
    const std::pair<int, int> field = extension == QLatin1String("it")    ? std::pair(4, 26)
                                      : extension == QLatin1String("s3m") ? std::pair(0, 28)
                                      : extension == QLatin1String("xm")  ? std::pair(17, 20)
                                                                          : std::pair(0, 20);
    QByteArray bytes = fileBytes(path).mid(field.first, field.second);
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

// A value typed where the file's format holds only some shapes of value (a number atom, a date
// kept as its year, a header's title of so many characters): it is refused with its reason,
// wherever it is typed, and the file stays byte for byte as it was; or it is taken as the file
// keeps it, the window shows that value and says so where it is not what was typed. After the
// save mutagen (mkvextract for Matroska, the header's own bytes for modules) reads what the window
// shows.
TEST(TitleSaveKeepsTags, AValueTheFileCannotHoldAsTypedIsRefusedOrShownAsKept)
{
    const int originalTime = rowNamed("Original Release Time");
    const int tempo = rowNamed("Tempo (BPM)");
    const int disc = rowNamed("Disc # / Part Of Set");
    const QString thirtyOne = QStringLiteral("A Title Longer Than Its Header");
    struct Case {
        const char *name;
        const char *tone;
        const char *writer; // how tag_corpus.py tags it first; none: the fixture as it is
        int row;
        QString typed;
        const char *refusal; // the reason said, when the value is refused; none: it is taken
        QString shown = {};  // taken: what the window shows (empty: as typed)
        // Taken: the line of the corpus dump (its start, and a text it holds) that reads it after
        // the save.
        const char *line = nullptr;
        const char *holds = nullptr;
    };
    const Case cases[] = {
        {"M4A track of a vinyl side", "tone.m4a", "mp4", FieldTrack, QStringLiteral("A1"), "MP4 tag holds the track"},
        {"M4A track mistyped", "tone.m4a", "mp4", FieldTrack, QStringLiteral("abc"), "MP4 tag holds the track"},
        {"M4A track past 16 bits", "tone.m4a", "mp4", FieldTrack, QStringLiteral("70000"), "1 to 65535"},
        {"M4A tempo in words", "tone.m4a", "mp4", tempo, QStringLiteral("fast"), "whole number"},
        {"M4A tempo with a fraction", "tone.m4a", "mp4", tempo, QStringLiteral("120.5"), "whole number"},
        {"M4A disc with a letter", "tone.m4a", "mp4", disc, QStringLiteral("2a"), "MP4 tag holds the disc"},
        {"M4A track and total", "tone.m4a", "mp4", FieldTrack, QStringLiteral("4/9"), nullptr, {}, "MP4:trkn=",
         "[[4, 9]]"},
        {"M4A tempo", "tone.m4a", "mp4", tempo, QStringLiteral("96"), nullptr, {}, "MP4:tmpo=", "[\"96\"]"},
        {"M4A original release time", "tone.m4a", "mp4", originalTime, QStringLiteral("1999-04-05"),
         "MP4 tag has no item"},
        {"MOD title past its header", "tone.mod", nullptr, FieldTitle, thirtyOne, "20 Latin-1 characters"},
        {"S3M title past its header", "tone.s3m", nullptr, FieldTitle, thirtyOne, "27 Latin-1 characters"},
        {"IT title past its header", "tone.it", nullptr, FieldTitle, thirtyOne, "25 Latin-1 characters"},
        {"XM title past its header", "tone.xm", nullptr, FieldTitle, thirtyOne, "20 Latin-1 characters"},
        {"MOD title that fits", "tone.mod", nullptr, FieldTitle, thirtyOne.left(20), nullptr},
        {"S3M title that fits", "tone.s3m", nullptr, FieldTitle, thirtyOne.left(27), nullptr},
        {"IT title that fits", "tone.it", nullptr, FieldTitle, thirtyOne.left(25), nullptr},
        {"XM title that fits", "tone.xm", nullptr, FieldTitle, thirtyOne.left(20), nullptr},
        // A module's comment is the names of its samples (and an IT module's message after them).
        {"MOD comment line past its sample name", "tone.mod", nullptr, FieldComment, QString(23, u'm'),
         "sample names of 22 Latin-1 characters"},
        {"S3M comment past its one sample name", "tone.s3m", nullptr, FieldComment, QStringLiteral("Two\nlines"),
         "sample name of 27 Latin-1 characters"},
        {"IT comment line past its sample name", "tone.it", nullptr, FieldComment, QString(26, u'i'),
         "name of 25 Latin-1 characters"},
        {"XM comment past its two names", "tone.xm", nullptr, FieldComment, QStringLiteral("One\nTwo\nThree"),
         "2 instrument and sample names"},
        {"MOD comment of names beyond Latin-1", "tone.mod", nullptr, FieldComment, QStringLiteral("Sine \u2192 Saw"),
         "Latin-1 characters"},
        {"MOD comment that fits", "tone.mod", nullptr, FieldComment, QString(22, u'm') + QStringLiteral("\nSecond"),
         nullptr},
        {"S3M comment that fits", "tone.s3m", nullptr, FieldComment, QString(27, u's'), nullptr},
        {"IT comment with a message after its name", "tone.it", nullptr, FieldComment,
         QString(25, u'i') + QStringLiteral("\nA message\nof two lines"), nullptr},
        {"XM comment that fits", "tone.xm", nullptr, FieldComment, QString(22, u'x') + QStringLiteral("\nTwo"),
         nullptr},
        {"MP3 ID3v2.3 original release date", "tone.mp3", "id3v23", originalTime, QStringLiteral("2001-02-03"),
         nullptr, QStringLiteral("2001"), "ID3:TDOR=", "\"2001\""},
        {"MP3 ID3v2.4 original release date", "tone.mp3", "id3v24", originalTime, QStringLiteral("1999-04-05"),
         nullptr, {}, "ID3:TDOR=", "\"1999-04-05\""},
        {"MP3 plain ID3v2.4 original release date", "tone.mp3", "id3v24-plain", originalTime,
         QStringLiteral("1999-04-05"), nullptr, {}, "ID3:TDOR=", "\"1999-04-05\""},
        {"MP3 ID3v2.3 original release year", "tone.mp3", "id3v23", rowNamed("Original Release Year"),
         QStringLiteral("1987"), nullptr, {}, "ID3:TDOR=", "\"1987\""},
        {"Matroska track and total", "tone.mka", "matroska-one-tag", FieldTrack, QStringLiteral("3/12"), nullptr,
         QStringLiteral("3"), "MKV:PART_NUMBER=", "\"string\": \"3\""},
        {"Matroska track of a vinyl side", "tone.mka", "matroska-one-tag", FieldTrack, QStringLiteral("A1"),
         "Matroska tag holds the track number"},
        {"Matroska release date", "tone.mka", "matroska-one-tag", FieldYear, QStringLiteral("1999-04-05"), nullptr,
         {}, "MKV:ALBUM/DATE_RELEASED=", "\"string\": \"1999-04-05\""},
    };
    CMediaFileMap &map = CMediaFileMap::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.tone));
        if (c.writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        const QByteArray before = fileBytes(path);
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        const QString old = file->GetField(c.row);
        const QString name = QFileInfo(path).fileName();
        const QString rowName = QString::fromLatin1(g_Fields[c.row].Name);
        const bool taken = file->SetField(c.row, c.typed);
        const std::vector<QString> said = up.errors.unkept();
        if (c.refusal) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(file->GetField(c.row), old) << "the window shows a value the file does not keep";
            EXPECT_EQ(said.size(), 1u) << "nothing was said of the refusal";
            const QString sentence = said.empty() ? QString() : said.front();
            EXPECT_TRUE(sentence.contains(name) && sentence.contains(QStringLiteral("cannot keep ") + rowName) &&
                        sentence.contains(QString::fromLatin1(c.refusal)))
                << qPrintable(sentence);
            EXPECT_TRUE(file->SaveChanges(true));
            EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed));
            map.RemoveFile(file);
            EXPECT_TRUE(fileBytes(path) == before) << "the file was written";
            continue;
        }
        const QString shown = c.shown.isEmpty() ? c.typed : c.shown;
        EXPECT_TRUE(taken);
        EXPECT_EQ(file->GetField(c.row), shown);
        if (shown == c.typed) {
            EXPECT_TRUE(said.empty()) << qPrintable(said.empty() ? QString() : said.front());
        } else {
            // The window says what the file keeps of the value typed.
            EXPECT_EQ(said.size(), 1u) << "nothing was said of the value kept";
            const QString sentence = said.empty() ? QString() : said.front();
            EXPECT_TRUE(sentence.contains(name) &&
                        sentence.contains(QStringLiteral("keeps %1 as \"%2\"").arg(rowName, shown)))
                << qPrintable(sentence);
        }
        EXPECT_TRUE(file->SaveChanges(true));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified));
        EXPECT_EQ(file->GetField(c.row), shown) << "the window changed what it shows at the save";
        map.RemoveFile(file);
        EXPECT_EQ(shownValue(path, c.row), shown) << "a new read shows another value";
        if (!c.line && c.row == FieldTitle) {
            EXPECT_EQ(QString::fromLatin1(moduleTitleField(path)), shown);
            continue;
        }
        if (!c.line) { // a module's comment: each line in the file's bytes, as its names hold them
            const QByteArray bytes = fileBytes(path);
            for (const QString &line : shown.split(u'\n'))
                EXPECT_TRUE(bytes.contains(line.toLatin1())) << "the file lacks \"" << qPrintable(line) << '"';
            continue;
        }
        const Dump after = mutagenDump(path);
        const QStringList lines = after.title + after.others;
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString &l) { return l.startsWith(QLatin1String(c.line)); });
        if (line == lines.end()) {
            ADD_FAILURE() << "no " << c.line << " in\n" << qPrintable(lines.join(u'\n'));
            continue;
        }
        EXPECT_TRUE(line->contains(QString::fromUtf8(c.holds))) << qPrintable(*line);
        if (shown != c.typed) {
            EXPECT_FALSE(line->contains(c.typed)) << qPrintable(*line);
        }
    }
}

// A Matroska artist without a language of its own ("und", as mkvmerge writes it) and its German
// translation: an edit of the artist replaces the artist, a clear removes it, and the translation
// stays as mkvextract reads it, shown apart (shown alone once the artist is cleared).
TEST(TitleSaveKeepsTags, AMatroskaArtistEditOrClearKeepsItsTranslation)
{
    for (const QString &typed : {QStringLiteral("New Artist"), QString()}) {
        SCOPED_TRACE(typed.isEmpty() ? "cleared" : "edited");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("tone.mka"));
        corpusScript({QStringLiteral("write"), QStringLiteral("matroska-translated"), path});
        CMediaFileMap &map = CMediaFileMap::instance();
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("Artist"));
        EXPECT_TRUE(file->SetField(FieldArtist, typed));
        EXPECT_TRUE(file->SaveChanges(true));
        // Cleared, the artist is the translation alone, which the window shows as saved and a new
        // read shows.
        const QString saved = typed.isEmpty() ? QStringLiteral("K\u00fcnstler") : typed;
        EXPECT_EQ(file->GetField(FieldArtist), saved) << "the window shows as saved what the file does not hold";
        map.RemoveFile(file);
        EXPECT_EQ(shownValue(path, FieldArtist), saved);
        QStringList artists;
        for (const QString &line : mutagenDump(path).others) {
            if (line.startsWith(QLatin1String("MKV:ARTIST=")))
                artists << line;
        }
        const auto held = [&artists](const QString &text) {
            return std::any_of(artists.begin(), artists.end(),
                               [&text](const QString &l) { return l.contains(text); });
        };
        EXPECT_TRUE(held(QStringLiteral("\"string\": \"K\u00fcnstler\"")) && held(QStringLiteral("\"language\": \"ger\"")))
            << "the translation is gone:\n" << qPrintable(artists.join(u'\n'));
        EXPECT_EQ(held(QStringLiteral("\"string\": \"New Artist\"")), !typed.isEmpty()) << qPrintable(artists.join(u'\n'));
        EXPECT_FALSE(held(QStringLiteral("\"string\": \"Artist\""))) << qPrintable(artists.join(u'\n'));
        EXPECT_EQ(artists.size(), typed.isEmpty() ? 1 : 2) << qPrintable(artists.join(u'\n'));
    }
}

// Lyrics (as the info pane's Lyrics page sets them) or a Title set and saved, then reverted: what
// the file holds after the save is what the row goes back to, so the revert changes nothing, the
// row is no longer marked changed, and the next save keeps the value in the file (mutagen reads it).
TEST(SavedValuesShown, ARevertAfterTheSaveKeepsWhatTheFileHolds)
{
    const QString lyrics = QStringLiteral("First line\nSecond line");
    const QString title = QStringLiteral("Saved Title");
    struct Case {
        const char *tone;
        const char *writer;
        int row;
        QString value;
    };
    const Case cases[] = {
        {"tone.flac", "xiph", FieldLyrics, lyrics}, {"tone.mp3", "id3v23", FieldLyrics, lyrics},
        {"tone.m4a", "mp4", FieldLyrics, lyrics},   {"tone.flac", "xiph", FieldTitle, title},
        {"tone.mp3", "id3v23", FieldTitle, title},  {"tone.m4a", "mp4", FieldTitle, title},
    };
    CMediaFileMap &map = CMediaFileMap::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tone << ", row " << c.row);
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.tone));
        corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        ASSERT_TRUE(file->SetField(c.row, c.value));
        ASSERT_TRUE(file->SaveChanges(true));
        EXPECT_FALSE(file->IsFieldChanged(c.row)) << "the saved row is still marked changed";
        file->RevertField(c.row);
        EXPECT_EQ(file->GetField(c.row), c.value) << "the revert went back past the save";
        EXPECT_FALSE(file->IsFieldChanged(c.row));
        EXPECT_TRUE(file->SaveChanges(true));
        map.RemoveFile(file);
        EXPECT_EQ(shownValue(path, c.row), c.value);
        const Dump after = mutagenDump(path);
        const QStringList lines = after.title + after.others;
        const QString held = c.row == FieldLyrics ? QStringLiteral("Second line") : c.value;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(held); }))
            << "the file lost the saved value:\n" << qPrintable(lines.join(u'\n'));
    }
}

// The file-name analyser's suggestion for a row the file's tag has no place for (a tracker module
// has no artist) is not offered: accepted by Update, it would fail the save.
TEST(TitleSaveKeepsTags, ASuggestionTheFileCannotKeepIsNotOffered)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.mod"));
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    ASSERT_TRUE(file->ReadTags(true));
    ASSERT_TRUE(file->GetRowState(FieldArtist) & CMediaFile::StateMissing);
    EXPECT_FALSE(file->SetSuggestedField(FieldArtist, QStringLiteral("Someone")));
    EXPECT_TRUE(file->GetField(FieldArtist).isEmpty());
    EXPECT_TRUE(file->GetRowState(FieldArtist) & CMediaFile::StateMissing);
    map.RemoveFile(file);
}

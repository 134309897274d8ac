// The MP4 back-end over our own atom layer: what it reads, what TagLib and FFmpeg find after
// its saves in every top-level layout, the layout itself, and saves cut short at every write.

#include "FfmpegDecode.h"
#include "Mp4WriteCuts.h"
#include "TagTestSupport.h"

#include "tags/mp4/Mp4Atoms.h"
#include "tags/mp4/Mp4Items.h"
#include "tags/mp4/Mp4Writer.h"

#include <QJsonArray>
#include <QtEndian>

#include <map>
#include <random>
#include <set>

#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>
#include <taglib/mp4tag.h>

namespace {

// One top-level atom as the walk finds it: its four-byte type, where it starts, its total size
// with the header counted, and how long that header is.
struct TopAtom {
    QByteArray type;
    qint64 offset;
    qint64 size;
    // 8 for the usual 32-bit size, 16 when the size field is 1 and a 64-bit size follows the type.
    int header;
};

// The file's top-level atoms, walked here without the back-end's code.
std::vector<TopAtom> topAtoms(const QByteArray &file)
{
    std::vector<TopAtom> atoms;
    qint64 pos = 0;
    // Each atom needs at least 8 bytes for its size and type, so a tail shorter than that is never
    // listed.
    while (pos + 8 <= file.size()) {
        qint64 size = qFromBigEndian<quint32>(file.constData() + pos);
        int header = 8;
        // A size of 1 means the real size is the 64-bit value right after the type, and the header
        // grows to 16 bytes.
        if (size == 1) {
            size = qint64(qFromBigEndian<quint64>(file.constData() + pos + 8));
            header = 16;
        } else if (size == 0) {
            size = file.size() - pos;
        }
        // The walk stops at the first atom that is smaller than its own header or claims bytes
        // past the end, and lists none after it. For example, in a 1000-byte file an atom at 900
        // claiming 200 bytes ends the walk, and only the atoms before it are returned.
        if (size < header || pos + size > file.size())
            break;
        // The type is the four bytes after the 32-bit size field, whatever the header length.
        atoms.push_back({file.mid(pos + 4, 4), pos, size, header});
        pos += size;
    }
    return atoms;
}

// Gives the top-level types joined by spaces, such as "ftyp free mdat moov", so a whole layout can
// be compared as one string.
QString layoutOf(const QByteArray &file)
{
    QStringList types;
    for (const TopAtom &a : topAtoms(file))
        types.append(QString::fromLatin1(a.type));
    return types.join(QLatin1Char(' '));
}

// The media data: the payloads of the media data atoms that hold any.
QByteArray mediaBytes(const QByteArray &file)
{
    QByteArray media;
    // Payloads of all "mdat" atoms are joined in file order, so media split over two atoms
    // compares equal to the same bytes in one, and an empty "mdat" adds nothing.
    for (const TopAtom &a : topAtoms(file)) {
        if (a.type == "mdat")
            media += file.mid(a.offset + a.header, a.size - a.header);
    }
    return media;
}

// What TagLib's own MP4 classes read: every item as text, the cover and the properties.
struct TagLibView {
    bool valid = false;
    std::map<QString, QString> items;
    QByteArray cover;
    int sampleRate = 0;
    int channels = 0;
    int bitrate = 0;
    int lengthMs = 0;
};

// Opens the file with TagLib's MP4 classes and reads properties at average accuracy. When the
// file, its tag or its properties are missing, the view is returned with valid false and nothing
// else filled in.
TagLibView readWithTagLib(const QString &path)
{
    TagLibView view;
    TagLib::MP4::File file(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.tag() || !file.audioProperties())
        return view;
    view.valid = true;
    for (const auto &[key, item] : file.tag()->itemMap()) {
        // Keys and texts are taken as UTF-8, so a key such as "©nam" compares with the QString
        // keys used in the tests.
        const QString name = QString::fromStdString(key.to8Bit(true));
        if (key == "covr") {
            const TagLib::MP4::CoverArtList covers = item.toCoverArtList();
            // Only the first picture of the cover list is kept.
            if (!covers.isEmpty())
                view.cover = QByteArray(covers.front().data().data(), covers.front().data().size());
        } else if (key == "trkn" || key == "disk") {
            const auto pair = item.toIntPair();
            // A pair becomes "3/12" when a total is present and just "1" when the total is 0.
            view.items[name] = pair.second ? QStringLiteral("%1/%2").arg(pair.first).arg(pair.second)
                                           : QString::number(pair.first);
        } else if (key == "tmpo") {
            view.items[name] = QString::number(item.toInt());
        } else {
            // Any other item is read as a string list and joined with ';', so a single text comes
            // back unchanged.
            QStringList parts;
            for (const TagLib::String &s : item.toStringList())
                parts.append(QString::fromStdString(s.to8Bit(true)));
            view.items[name] = parts.join(QLatin1Char(';'));
        }
    }
    const TagLib::MP4::Properties *p = file.audioProperties();
    view.sampleRate = p->sampleRate();
    view.channels = p->channels();
    view.bitrate = p->bitrate();
    view.lengthMs = p->lengthInMilliseconds();
    return view;
}

// One edit: the back-end's field row, the text to set, and the key under which TagLib should then
// show it.
struct Mp4RowValue {
    int row;
    QString value;
    const char *taglibKey; // how TagLib names the item
};

// Twelve lines with non-ASCII text, so the item is long and its UTF-8 size exceeds its character
// count; trimmed() drops the final newline.
QString longLyrics()
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Line %1 of the song, with ö and 東京\n").arg(i);
    return text.trimmed();
}

// Edits that make the "moov" atom grow by far more than any padding of the fixtures.
std::vector<Mp4RowValue> growingEdits()
{
    // Covers texts, number pairs, a tempo, a freeform item and long lyrics at once, so the saved
    // "moov" cannot fit where the old one was.
    return {
        {FieldTitle, QStringLiteral("Saved Title ö"), "©nam"},
        {FieldTrack, QStringLiteral("7/12"), "trkn"},
        {55, QStringLiteral("2/3"), "disk"},
        {42, QStringLiteral("128"), "tmpo"},
        {39, QStringLiteral("Chill"), "----:com.apple.iTunes:MOOD"},
        {FieldComment, QStringLiteral("東京 comment"), "©cmt"},
        {FieldLyrics, longLyrics(), "©lyr"},
    };
}

// Picture bytes with a PNG signature (the back-end stores them, it does not decode them).
QByteArray fakePng(int size)
{
    // The 8-byte signature is followed by filler bytes of i times 7 cut to a char until the size
    // is reached; fakePng(3000) gives 8 signature bytes and 2992 filler bytes.
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(char(i * 7));
    return bytes;
}

// Opens a media file on the copy and applies the edits to its back-end.
std::unique_ptr<CMediaFile> openAndEdit(const QString &path, const std::vector<Mp4RowValue> &edits,
                                        const QByteArray &picture)
{
    // EXPECT rather than ASSERT lets the function still return the file, and callers assert on the
    // save that follows.
    bool opened = false;
    auto file = openMedia(path, &opened);
    EXPECT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    for (const Mp4RowValue &e : edits)
        EXPECT_TRUE(backEnd(*file)->SetField(e.row, e.value)) << e.row;
    // A null picture leaves the cover alone; a non-null one, even an empty QByteArray(""), goes to
    // SetPicture, which the tests use to remove the cover.
    if (!picture.isNull()) {
        EXPECT_TRUE(backEnd(*file)->SetPicture(bufferOf(picture), QString()));
    }
    return file;
}

// Fixtures with the same tags in different top-level arrangements: "moov" before or after the
// media, with or without padding, with 64-bit sizes, or with an "mdat" of size 0.
const char *const kVariants[] = {
    "tagged.m4a",         "mp4-moov-first.m4a", "mp4-moov-last.m4a",  "mp4-moov-last-free.m4a",
    "mp4-wide-first.m4a", "mp4-wide-last.m4a",  "mp4-mdat-to-end.m4a"};

} // namespace

// Checks the audio properties against TagLib and the fixed values of each fixture.
TEST(Mp4BackEnd, ReadsPropertiesFromTheAudioTrack)
{
    const struct {
        const char *fixture;
        int sampleRate;
        int channelMode;
        const char *info;
        // TagLib takes the declared average rate, which FFmpeg's ALAC cookie gives as the PCM
        // rate (128 kbit/s for 8 kHz mono): the audio's own is below it (AudioPropertiesTest).
        bool declaredIsPcm = false;
    } cases[] = {
        {"tone.m4a", 44100, 1, "Audio Format: MPEG-4 AAC LC"},
        {"tone-alac.m4a", 8000, 4, "Audio Format: Apple Lossless", true},
        {"mp4-wide-last.m4a", 44100, 1, "Audio Format: MPEG-4 AAC LC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture), QStringLiteral("a.m4a"));
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        const TagLibView taglib = readWithTagLib(path);
        ASSERT_TRUE(taglib.valid);
        EXPECT_EQ(file->GetTagType(), TagKindMp4);
        // The movie's time scale of these files is 1000: the rate must come from the track.
        EXPECT_EQ(file->m_SampleRate, c.sampleRate);
        EXPECT_EQ(file->m_SampleRate, taglib.sampleRate);
        EXPECT_EQ(file->m_ChannelMode, c.channelMode);
        // The back-end length is in whole seconds, so TagLib's milliseconds are divided with
        // truncation; 2999 ms compares as 2.
        EXPECT_EQ(file->m_Length, taglib.lengthMs / 1000);
        EXPECT_GT(file->m_BitRate, 0);
        // With a declared PCM rate the back-end must stay below TagLib's figure; otherwise both
        // may differ by 1 kbit/s of rounding.
        if (c.declaredIsPcm)
            EXPECT_LT(file->m_BitRate, taglib.bitrate);
        else
            EXPECT_NEAR(file->m_BitRate, taglib.bitrate, 1);
        EXPECT_EQ(backEnd(*file)->GetInfoText(), QString::fromLatin1(c.info));
    }
}

// Every layout holds the same tags, so one table of expected texts and the cover fixture serve all
// variants.
TEST(Mp4BackEnd, ReadsWhatAnotherTaggerWroteInEveryLayout)
{
    const QByteArray cover = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    for (const char *variant : kVariants) {
        SCOPED_TRACE(variant);
        TempDir dir;
        bool opened = false;
        auto file =
            openMedia(dir.copyFixture(QString::fromLatin1(variant), QStringLiteral("a.m4a")), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        const struct {
            int row;
            const char *value;
        } expected[] = {
            {FieldTrack, "3/12"},
            {FieldTitle, "Tagged Title"},
            {FieldArtist, "Tagged Artist"},
            {FieldAlbum, "Tagged Album"},
            {FieldGenre, "Jazz"},
            {FieldYear, "2001"},
            {FieldComment, "Tagged comment"},
            {25, "Tagged Album Artist"},
            {27, "Dvořák Æsir"},
            {55, "1/2"},
            {FieldLyrics, "First line\nSecond line"},
        };
        for (const auto &e : expected) {
            SCOPED_TRACE(e.row);
            EXPECT_EQ(field(*file, e.row), QString::fromUtf8(e.value));
        }
        // The cover must come back byte for byte as the JPEG fixture.
        EXPECT_EQ(pictureOf(*file), cover);
        EXPECT_EQ(backEnd(*file)->presence(), PresenceMp4);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasLyrics));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    }
}

// Each case names the layout expected after one save and, where the old "moov" must become free
// space in place, the index of that "free" atom.
TEST(Mp4BackEnd, SavesInEveryLayoutWithoutMovingTheMedia)
{
    const struct {
        const char *fixture;
        bool shrink;        // remove cover and lyrics instead of adding
        const char *layout; // after the save
        int oldMoovFreed;   // index of the atom that must be a "free" of the old moov's size, or -1
    } cases[] = {
        {"tone.m4a", false, "ftyp free free mdat mdat moov", 1},
        {"tagged.m4a", false, "ftyp free free mdat mdat moov", 1},
        {"mp4-moov-first.m4a", false, "ftyp free mdat mdat moov", 1},
        {"mp4-wide-first.m4a", false, "ftyp free mdat mdat moov", 1},
        {"mp4-mdat-to-end.m4a", false, "ftyp free mdat mdat moov", 1},
        // moov last: the new one goes where the old one and the padding after it were, when it fits
        {"mp4-moov-last-free.m4a", false, "ftyp mdat mdat moov free", -1},
        {"mp4-moov-last.m4a", true, "ftyp mdat mdat moov free", -1},
        // and after the end of the file, behind the freed old one, when it does not
        {"mp4-moov-last.m4a", false, "ftyp mdat free mdat moov", 2},
        {"mp4-wide-last.m4a", false, "ftyp mdat free mdat moov", -1}, // the free takes the padding too
    };
    const QByteArray picture = fakePng(3000);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.shrink ? " shrinking" : " growing"));
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture), QStringLiteral("a.m4a"));
        const QByteArray before = fileBytes(path);
        const TagLibView old = readWithTagLib(path);
        const DecodedAudio oldAudio = decodeAudio(path);
        ASSERT_TRUE(old.valid);
        ASSERT_TRUE(oldAudio.ok) << qPrintable(oldAudio.error);

        // The expected items start from what TagLib read before the save and take each edit in, or
        // lose the lyrics when shrinking.
        std::map<QString, QString> expected = old.items;
        std::vector<Mp4RowValue> edits;
        QByteArray newCover = picture;
        if (c.shrink) {
            edits = {{FieldLyrics, QString(), "©lyr"}};
            newCover = QByteArray();
            expected.erase(QStringLiteral("©lyr"));
        } else {
            edits = growingEdits();
            for (const Mp4RowValue &e : edits)
                expected[QString::fromUtf8(e.taglibKey)] = e.value;
        }
        {
            // An empty newCover is passed as QByteArray("") so the cover is removed; the block
            // ends the media file's lifetime before the bytes are read back.
            auto file = openAndEdit(path, edits, newCover.isEmpty() ? QByteArray("") : newCover);
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const QByteArray after = fileBytes(path);
        EXPECT_EQ(layoutOf(after), QString::fromLatin1(c.layout));
        // Reads "ftyp free free mdat mdat moov" with index 1: the "free" there must start where
        // the old "moov" started and be just as long.
        if (c.oldMoovFreed >= 0) {
            const std::vector<TopAtom> oldAtoms = topAtoms(before);
            const auto oldMoov = std::find_if(oldAtoms.begin(), oldAtoms.end(),
                                              [](const TopAtom &a) { return a.type == "moov"; });
            const TopAtom freed = topAtoms(after)[size_t(c.oldMoovFreed)];
            EXPECT_EQ(freed.offset, oldMoov->offset);
            EXPECT_EQ(freed.size, oldMoov->size);
        }
        EXPECT_EQ(mediaBytes(after), mediaBytes(before)); // the media data never moves or changes

        // The decoded audio must hash the same as before, so the saved "moov" still points at the
        // right samples.
        const DecodedAudio audio = decodeAudio(path);
        EXPECT_TRUE(audio.ok) << qPrintable(audio.error);
        EXPECT_EQ(audio.hash, oldAudio.hash);
        const TagLibView now = readWithTagLib(path);
        ASSERT_TRUE(now.valid);
        EXPECT_EQ(now.items, expected);
        // In the shrinking case newCover is empty, and TagLib must then find no cover either.
        EXPECT_EQ(now.cover, newCover);
        EXPECT_EQ(now.sampleRate, old.sampleRate);
        EXPECT_EQ(now.channels, old.channels);
        EXPECT_EQ(now.bitrate, old.bitrate);
        EXPECT_EQ(now.lengthMs, old.lengthMs);

        bool opened = false;
        auto reread = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*reread)->lastError());
        // Reopening with the back-end must give back each edited text, so its reading matches its
        // writing.
        for (const Mp4RowValue &e : edits)
            EXPECT_EQ(field(*reread, e.row), e.value) << e.row;
        EXPECT_EQ(pictureOf(*reread), newCover);
    }
}

// Removing a cover of megabytes gives the megabytes back: the file is about its size before the
// cover, with a small padding kept after the tags for the next save, in every layout. Checked
// with mutagen too.
TEST(Mp4BackEnd, ASaveThatFreesMegabytesGivesThemBack)
{
    // A 4 MiB picture, far larger than any padding or tag data of the fixtures.
    const QByteArray cover = fakePng(4 * 1024 * 1024);
    for (const char *fixture :
         {"tagged.m4a", "mp4-moov-first.m4a", "mp4-moov-last.m4a", "mp4-moov-last-free.m4a"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture), QStringLiteral("a.m4a"));
        const QByteArray before = fileBytes(path);
        const DecodedAudio oldAudio = decodeAudio(path);
        ASSERT_TRUE(oldAudio.ok) << qPrintable(oldAudio.error);
        {
            auto file = openAndEdit(path, {}, cover);
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        // Makes sure the first save really stored the cover before the second one removes it.
        ASSERT_GT(fileBytes(path).size(), cover.size());
        {
            auto file = openAndEdit(path, {}, QByteArray(""));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const QByteArray after = fileBytes(path);
        // The old tags' room before the media (a "moov" first stays as free space there), the
        // new tags and the padding: a few KiB, nowhere near the cover's megabytes.
        EXPECT_LT(after.size(), before.size() + 16 * 1024) << qPrintable(layoutOf(after));
        EXPECT_EQ(mediaBytes(after), mediaBytes(before));
        // No atom may reach 64 KiB, so the cover's space is not kept as one large "free" atom.
        for (const TopAtom &atom : topAtoms(after))
            EXPECT_LT(atom.size, 64 * 1024) << atom.type.constData() << " at " << atom.offset;
        const DecodedAudio audio = decodeAudio(path);
        EXPECT_TRUE(audio.ok) << qPrintable(audio.error);
        EXPECT_EQ(audio.hash, oldAudio.hash);
        const QJsonObject tags = mutagenTags(path);
        EXPECT_EQ(tags[QStringLiteral("covers")].toArray().size(), 0);
        EXPECT_FALSE(tags[QStringLiteral("items")].toArray().contains(QStringLiteral("covr")));

        // Padding a save keeps is used by the next one, as before.
        {
            // A short lyrics item fits in the padding kept by the previous save, so the size must
            // not change.
            auto file = openAndEdit(path, {{FieldLyrics, QStringLiteral("short"), "©lyr"}}, QByteArray());
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        EXPECT_EQ(fileBytes(path).size(), after.size());
    }
}

// Alternates long and short lyrics over six saves on one file; round 0 sets the size that every
// later round must keep.
TEST(Mp4BackEnd, RepeatedSavesReuseTheirOwnSpace)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("mp4-moov-first.m4a"), QStringLiteral("a.m4a"));
    const QByteArray media = mediaBytes(fileBytes(path));
    qint64 sizeAfterFirst = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const QString lyrics = round % 2 ? QStringLiteral("short") : longLyrics();
        {
            auto file = openAndEdit(path, {{FieldLyrics, lyrics, "©lyr"}}, QByteArray());
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const QByteArray bytes = fileBytes(path);
        if (round == 0)
            sizeAfterFirst = bytes.size();
        EXPECT_EQ(bytes.size(), sizeAfterFirst); // no empty mdat or free space piles up
        // Exactly two "mdat" atoms in every round: repeated saves add no new ones.
        EXPECT_EQ(layoutOf(bytes).count(QStringLiteral("mdat")), 2);
        EXPECT_EQ(mediaBytes(bytes), media);
        EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©lyr")], lyrics);
    }
}

TEST(Mp4BackEnd, ASaveCutShortAtAnyWriteLeavesOldOrNewTags)
{
    // Each variant is saved once in full to learn the sizes of its writes, then again and again
    // from a fresh copy, stopped at chosen byte counts.
    const std::vector<Mp4RowValue> edits = growingEdits();
    for (const char *variant :
         {"tagged.m4a", "mp4-moov-last.m4a", "mp4-moov-last-free.m4a", "mp4-mdat-to-end.m4a"}) {
        SCOPED_TRACE(variant);
        TempDir dir;
        const QString original =
            dir.copyFixture(QString::fromLatin1(variant), QStringLiteral("original.m4a"));
        const DecodedAudio audio = decodeAudio(original);
        ASSERT_TRUE(audio.ok);
        // A save that runs to its end tells where its writes begin and end.
        {
            const QString full = dir.copyFixture(QString::fromLatin1(variant), QStringLiteral("full.m4a"));
            auto file = openAndEdit(full, edits, QByteArray());
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        // For each write the cuts are at its start, one byte in, its middle and one byte before
        // its end, and only points inside that write are kept. With write sizes 100, 0 and 40 this
        // gives 0, 1, 50, 99, then 100, then 101, 120, 139, and finally the total 140.
        std::set<int64_t> cuts;
        int64_t start = 0;
        for (const int64_t size : Mp4WriteCuts::lastWriteSizes()) {
            for (const int64_t at : {start, start + 1, start + size / 2, start + size - 1})
                if (at >= start && at <= start + size)
                    cuts.insert(at);
            start += size;
        }
        const int64_t total = start;
        cuts.insert(total); // every byte written: only a final cut of the file is not done
        // At least two writes are needed for the cuts to fall between separate steps of the save.
        ASSERT_GE(Mp4WriteCuts::lastWriteSizes().size(), 2u);
        // When the last recorded write has size 0, even a cut at the total stops the save, so it
        // is expected to fail there too.
        const bool endsInCut = Mp4WriteCuts::lastWriteSizes().back() == 0;

        for (const int64_t cut : cuts) {
            SCOPED_TRACE(cut);
            const QString path = dir.copyFixture(QString::fromLatin1(variant), QStringLiteral("cut.m4a"));
            {
                auto file = openAndEdit(path, edits, QByteArray());
                // The limit is set just before the save and reset to -1 right after it, so the
                // finishing save further down runs in full.
                Mp4WriteCuts::stopWritesAfter(cut);
                // Only a cut at the total, with no final zero-size write after it, lets the save
                // report success.
                EXPECT_EQ(backEnd(*file)->Save(), cut == total && !endsInCut);
                Mp4WriteCuts::stopWritesAfter(-1);
            }
            const TagLibView taglib = readWithTagLib(path);
            ASSERT_TRUE(taglib.valid);
            const QString title = taglib.items.count(QStringLiteral("©nam"))
                                      ? taglib.items.at(QStringLiteral("©nam"))
                                      : QString();
            // The title decides which tags the file holds: the first growing edit's text means new
            // tags, the fixture's title means old ones.
            const bool isNew = title == edits[0].value;
            EXPECT_TRUE(isNew || title == QStringLiteral("Tagged Title")) << qPrintable(title);
            // Never half of each: the other items are as new or as old as the title.
            EXPECT_EQ(taglib.items.count(QStringLiteral("----:com.apple.iTunes:MOOD")), isNew ? 1u : 0u);
            const DecodedAudio decoded = decodeAudio(path);
            EXPECT_TRUE(decoded.ok) << qPrintable(decoded.error);
            EXPECT_EQ(decoded.hash, audio.hash);
            // We read what the others read, and the next save completes the job.
            bool opened = false;
            auto again = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*again)->lastError());
            EXPECT_EQ(field(*again, FieldTitle), title);
            ASSERT_TRUE(backEnd(*again)->SetField(FieldTitle, QStringLiteral("Finished")));
            EXPECT_TRUE(backEnd(*again)->Save()) << qPrintable(backEnd(*again)->lastError());
            EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©nam")], QStringLiteral("Finished"));
            // After the finishing save only one "moov" may remain, whatever the cut left behind.
            EXPECT_EQ(layoutOf(fileBytes(path)).count(QStringLiteral("moov")), 1);
            EXPECT_EQ(decodeAudio(path).hash, audio.hash);
        }
    }
}

TEST(Mp4BackEnd, ItemsAreStoredAsOtherReadersExpect)
{
    // Each row is saved into a fixture with no tags and must appear under the given TagLib key
    // with the same text.
    const std::vector<Mp4RowValue> values = {
        {FieldTrack, QStringLiteral("7/12"), "trkn"},
        {55, QStringLiteral("1"), "disk"},
        {42, QStringLiteral("120"), "tmpo"},
        {FieldTitle, QStringLiteral("Motörhead"), "©nam"},
        {FieldArtist, QStringLiteral("東京"), "©ART"},
        {FieldGenre, QStringLiteral("Jazz"), "©gen"},
        {FieldYear, QStringLiteral("2001-05-17"), "©day"},
        {25, QStringLiteral("Band ö"), "aART"},
        {39, QStringLiteral("Chill"), "----:com.apple.iTunes:MOOD"},
        {47, QStringLiteral("USABC1234567"), "----:com.apple.iTunes:ISRC"},
        {23, QStringLiteral("A long description"), "ldes"},
        {40, QStringLiteral("Podcasts"), "catg"},
        {49, QStringLiteral("© 2001"), "cprt"},
        {64, QStringLiteral("Encoder settings"), "©too"},
        {FieldLyrics, QStringLiteral("Line one\nLine two"), "©lyr"},
    };
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.m4a"), QStringLiteral("a.m4a"));
    {
        auto file = openAndEdit(path, values, QByteArray());
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    const TagLibView taglib = readWithTagLib(path);
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    for (const Mp4RowValue &v : values) {
        SCOPED_TRACE(v.row);
        const QString key = QString::fromUtf8(v.taglibKey);
        // Exactly one item per key: no row may also write under another key.
        ASSERT_EQ(taglib.items.count(key), 1u) << qPrintable(key);
        EXPECT_EQ(taglib.items.at(key), v.value);
        EXPECT_EQ(field(*file, v.row), v.value);
    }
    EXPECT_EQ(field(*file, 65), QStringLiteral("Encoder settings")); // Tool Name shares "©too"
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasLyrics));

    // "" deletes an item; a missing one cannot be deleted; a track without a number is none.
    EXPECT_TRUE(backEnd(*file)->SetField(39, QString()));
    EXPECT_FALSE(backEnd(*file)->SetField(39, QString()));
    EXPECT_FALSE(backEnd(*file)->SetField(FieldTrack, QStringLiteral("none")));
    EXPECT_FALSE(backEnd(*file)->SetField(FieldFileName, QStringLiteral("x"))); // no MP4 item
    // The deleted freeform item and the refused track value are checked through TagLib after this
    // save.
    ASSERT_TRUE(backEnd(*file)->Save());
    const TagLibView after = readWithTagLib(path);
    EXPECT_EQ(after.items.count(QStringLiteral("----:com.apple.iTunes:MOOD")), 0u);
    // Although SetField reports false for "none", the check expects no "trkn" item after the save.
    EXPECT_EQ(after.items.count(QStringLiteral("trkn")), 0u);
    EXPECT_EQ(after.items.at(QStringLiteral("©nam")), QStringLiteral("Motörhead"));
}

TEST(Mp4BackEnd, AGenreNumberReadsAsItsNameAndGivesWayToText)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.m4a"), QStringLiteral("a.m4a"));
    {
        // Put a "gnre" item (ID3v1 genre 17 plus one) in place, as older iTunes versions did.
        QString why;
        // The whole file is parsed into a handle; find() takes a dotted path of atom types below
        // "moov".
        auto handle = MP4ReadAndClose(path, &why);
        ASSERT_TRUE(handle) << qPrintable(why);
        Mp4Atom *ilst = handle->moov.find("udta.meta.ilst");
        ASSERT_TRUE(ilst);
        Mp4Atom gnre;
        gnre.type = "gnre";
        // The new item is a container whose only child is a "data" atom holding the given bytes.
        gnre.container = true;
        gnre.children.push_back(Mp4Atom("data", QByteArray("\0\0\0\0\0\0\0\0\0\x12", 10)));
        ilst->children.push_back(gnre);
        bool touched = false;
        // Writes the changed atom tree back into the same file without the back-end's save path.
        ASSERT_TRUE(MP4WriteInPlace(*handle, path, &why, &touched)) << qPrintable(why);
    }
    // TagLib reports the numeric genre under the "©gen" key with its name.
    EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©gen")], QStringLiteral("Rock"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(field(*file, FieldGenre), QStringLiteral("Rock"));
    ASSERT_TRUE(backEnd(*file)->SetField(FieldGenre, QStringLiteral("Jazz")));
    ASSERT_TRUE(backEnd(*file)->Save());
    QString why;
    auto handle = MP4ReadAndClose(path, &why);
    ASSERT_TRUE(handle);
    QString value;
    // After a text genre is saved, the numeric "gnre" item must be gone, so the two cannot
    // disagree.
    EXPECT_FALSE(MP4GetItemText(*handle, "gnre", value)); // no old number left behind
    EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©gen")], QStringLiteral("Jazz"));
}

TEST(Mp4BackEnd, ALaterMoovIsIgnoredAsOtherReadersIgnoreIt)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.m4a"), QStringLiteral("a.m4a"));
    {
        // A second moov behind the media, as a save cut short after its first write leaves one.
        QString why;
        // Parses the fixture, sets a different title on the parsed copy, and appends that
        // serialized "moov" to the end of the file.
        auto handle = MP4ReadAndClose(path, &why);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(MP4SetItemText(*handle, "\xA9nam", QStringLiteral("Ghost")));
        QByteArray ghost;
        handle->moov.write(ghost);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(ghost);
    }
    // The appended "moov" follows the media, after the fixture's own "moov".
    ASSERT_EQ(layoutOf(fileBytes(path)), QStringLiteral("ftyp moov free mdat moov"));
    // TagLib must keep reading the first "moov", not the appended one.
    EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©nam")], QStringLiteral("Tagged Title"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Tagged Title"));
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Saved")));
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    // Saving leaves a single "moov", so the appended one is not kept.
    EXPECT_EQ(layoutOf(fileBytes(path)).count(QStringLiteral("moov")), 1);
    EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©nam")], QStringLiteral("Saved"));
    EXPECT_TRUE(decodeAudio(path).ok);
}

TEST(Mp4BackEnd, BytesNoReaderUsesAfterTheLastAtomAreCutOff)
{
    // What a save cut short in its first write leaves: a few bytes, or part of a moov atom.
    const QByteArray tagged = fileBytes(fixturePath(QStringLiteral("tagged.m4a")));
    // The size field sits 4 bytes before the type, so this is where the "moov" atom starts.
    const qsizetype moov = tagged.indexOf("moov") - 4;
    // Three zero bytes are too short for an atom header; the first 300 bytes of "moov" claim more
    // than remain. In both cases the walk ignores the tail.
    for (const QByteArray &leftover : {QByteArray("\0\0\0", 3), tagged.mid(moov, 300)}) {
        SCOPED_TRACE(leftover.size());
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.m4a"), tagged + leftover);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Saved")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        const QByteArray after = fileBytes(path);
        // The tail is gone after the save, and the layout is the one a clean save of this fixture
        // gives.
        EXPECT_EQ(layoutOf(after), QStringLiteral("ftyp free free mdat mdat moov"));
        const TopAtom last = topAtoms(after).back();
        // The last atom ends exactly at the end of the file, so no bytes follow it.
        EXPECT_EQ(last.offset + last.size, after.size());
        EXPECT_EQ(readWithTagLib(path).items[QStringLiteral("©nam")], QStringLiteral("Saved"));
    }
}

TEST(Mp4BackEnd, RefusesSavesItCannotMakeSafelyAndTouchesNothing)
{
    const QByteArray tagged = fileBytes(fixturePath(QStringLiteral("tagged.m4a")));
    // Overwrites the 32-bit size field of the first "mdat" with the given value and leaves every
    // other byte as it is.
    const auto withMdatSize = [&](quint32 size) {
        QByteArray bytes = tagged;
        const qsizetype at = bytes.indexOf("mdat") - 4;
        qToBigEndian<quint32>(size, bytes.data() + at);
        return bytes;
    };
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"mdat beyond the end", withMdatSize(0x00100000), "claims more bytes"},
        {"fragmented", tagged + QByteArray("\0\0\0\x10moof\0\0\0\x08mfhd", 16), "fragmented"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.m4a"), c.bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        // Such files must still open and read the title, even though their saves are refused.
        EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Tagged Title"));
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QLatin1String(c.reason)))
            << qPrintable(backEnd(*file)->lastError());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("the file was left as it is")));
        // A refused save must leave every byte of the file as it was.
        EXPECT_EQ(fileBytes(path), c.bytes);
    }

    // A file another program changed after it was read is not written over.
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.m4a"), QStringLiteral("a.m4a"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
    // Appending an 8-byte "free" atom after the file was opened changes it on disk without
    // changing its tags.
    const QByteArray changed = tagged + QByteArray("\0\0\0\x08"
                                                   "free",
                                                   8);
    dir.write(QStringLiteral("a.m4a"), changed);
    EXPECT_FALSE(backEnd(*file)->Save());
    EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("changed on disk")));
    EXPECT_EQ(fileBytes(path), changed);
}

TEST(Mp4BackEnd, DamagedCopiesFailCleanly)
{
    const QByteArray tagged = fileBytes(fixturePath(QStringLiteral("tagged.m4a")));
    std::vector<std::pair<std::string, QByteArray>> copies;
    // Truncations from an empty file up to partway into the fixture, each its own case.
    for (const qsizetype cut : {0, 7, 20, 36, 100, 900, 2000, 2690, 4000})
        copies.emplace_back("cut at " + std::to_string(cut), tagged.left(cut));
    std::mt19937 random(8); // fixed seed: the same damage on every run
    for (int i = 0; i < 60; ++i) {
        QByteArray bytes = tagged;
        // Flips one bit at a random offset from 28 up to 2693.
        const qsizetype at = 28 + qsizetype(random() % 2666); // inside moov
        bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
        copies.emplace_back("flip at " + std::to_string(at), bytes);
    }
    for (const auto &[name, bytes] : copies) {
        SCOPED_TRACE(name);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.m4a"), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        // A file that does not open must refuse edits and saves and keep its bytes.
        if (!opened) {
            EXPECT_FALSE(backEnd(*file)->lastError().isEmpty());
            EXPECT_FALSE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("x")));
            EXPECT_FALSE(backEnd(*file)->Save());
            EXPECT_EQ(fileBytes(path), bytes);
            continue;
        }
        // Every getter runs on the damaged parse; the results are ignored, as only failure without
        // a crash is tested.
        QString value;
        for (int row = 1; row < kFieldCount; ++row)
            backEnd(*file)->GetField(row, value);
        backEnd(*file)->GetPicture();
        backEnd(*file)->GetInfoText();
        // An item list whose atoms do not fit is kept as it is, and takes no new item.
        const bool set = backEnd(*file)->SetField(FieldTitle, QStringLiteral("Fuzz"));
        // A successful save must give a file that reopens, holds the new title when it was set,
        // and keeps the media bytes.
        if (backEnd(*file)->Save()) {
            bool again = false;
            auto reread = openMedia(path, &again);
            EXPECT_TRUE(again) << qPrintable(backEnd(*reread)->lastError());
            if (set) {
                EXPECT_EQ(field(*reread, FieldTitle), QStringLiteral("Fuzz"));
            }
            EXPECT_EQ(mediaBytes(fileBytes(path)), mediaBytes(bytes));
        } else if (backEnd(*file)->lastError().contains(QStringLiteral("left as it is"))) {
            EXPECT_EQ(fileBytes(path), bytes);
        }
    }
}

// Uses the media file's own read and save calls instead of the back-end, and checks through TagLib
// that the edited items are written and the untouched ones kept.
TEST(Mp4BackEnd, SavesThroughTheMediaFileWhichDropsTheParseBetweenOperations)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.m4a"), QStringLiteral("a.m4a"));
    CMediaFile file(path);
    ASSERT_TRUE(file.ReadTags(true));
    EXPECT_EQ(file.GetField(FieldTitle), QStringLiteral("Tagged Title"));
    EXPECT_EQ(file.GetField(25), QStringLiteral("Tagged Album Artist"));
    ASSERT_TRUE(file.SetField(FieldTitle, QStringLiteral("Through the file")));
    ASSERT_TRUE(file.SetField(55, QStringLiteral("2/2")));
    ASSERT_TRUE(file.SaveChanges(true));
    const TagLibView taglib = readWithTagLib(path);
    EXPECT_EQ(taglib.items.at(QStringLiteral("©nam")), QStringLiteral("Through the file"));
    EXPECT_EQ(taglib.items.at(QStringLiteral("disk")), QStringLiteral("2/2"));
    EXPECT_EQ(taglib.items.at(QStringLiteral("©ART")), QStringLiteral("Tagged Artist"));
    // The cover was not edited, so the save must carry it over unchanged.
    EXPECT_EQ(taglib.cover, fileBytes(fixturePath(QStringLiteral("cover.jpg"))));
}

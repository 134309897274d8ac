// What our saves write, as another reader (mutagen) sees it; what they keep; and the audio,
// which no save or strip may touch.

#include "AudioHash.h"
#include "TagTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Returns mutagen's ID3 frames, or an empty object when there is no id3 key, since toObject on a
// missing or non-object value gives an empty object.
QJsonObject frames(const QJsonObject &tags)
{
    return tags.value(QStringLiteral("id3")).toObject().value(QStringLiteral("frames")).toObject();
}

// Turns a JSON array of strings into a list; a missing or non-array value gives an empty list.
QStringList texts(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toString());
    return out;
}

// Comments as "KEY=value" lines (keys upper-cased: TagLib writes them so), sorted.
QStringList comments(const QJsonObject &tags)
{
    QStringList out;
    for (const QJsonValue &pair : tags.value(QStringLiteral("comments")).toArray())
        out.append(pair[0].toString().toUpper() + QLatin1Char('=') + pair[1].toString());
    // Sorting makes the comparison ignore the order of the fields in the file.
    out.sort();
    return out;
}

// Each picture becomes a "type mime md5" line, sorted so that lists compare regardless of order.
QStringList pictures(const QJsonArray &list)
{
    QStringList out;
    for (const QJsonValue &p : list)
        out.append(QStringLiteral("%1 %2 %3")
                       .arg(p[QStringLiteral("type")].toInt())
                       .arg(p[QStringLiteral("mime")].toString(), p[QStringLiteral("md5")].toString()));
    out.sort();
    return out;
}

// ID3 pictures are listed under the id3 key; for other files mutagen puts them under a top-level
// pictures key.
QStringList picturesOf(const QJsonObject &tags)
{
    const QJsonValue id3 = tags.value(QStringLiteral("id3"));
    return pictures(
        (id3.isObject() ? id3[QStringLiteral("pictures")] : tags[QStringLiteral("pictures")]).toArray());
}

// A picture large enough to spread a comment over several Ogg pages; made here, not stored.
QByteArray bigPicture()
{
    // The data begins with a PNG file signature; everything after it is generated filler.
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    // A linear congruential generator with a fixed seed gives the same bytes on every run; each
    // step appends the state's top byte, whose period is longer than that of the low bits.
    uint32_t x = 12345;
    // One byte is added per pass, so the loop stops at exactly 70 * 1024 = 71680 bytes: the 8
    // signature bytes plus 71672 generated ones.
    while (bytes.size() < 70 * 1024) {
        x = x * 1103515245u + 12345u;
        bytes.append(char(x >> 24));
    }
    return bytes;
}

// SetField's answer is not checked, because clearing a value returns false; only the save must
// succeed.
void setAndSave(const QString &path, const std::vector<std::pair<int, QString>> &values)
{
    auto file = openMedia(path);
    for (const auto &[row, value] : values)
        backEnd(*file)->SetField(row, value);
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
}

} // namespace

TEST(TagPreservation, AnotherReaderSeesWhatWeWrote)
{
    const QByteArray cover = fileBytes(fixturePath("cover.jpg"));
    for (const char *fixture : {"tone.mp3", "tone.flac", "tone.ogg", "tone.opus"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        {
            auto file = openMedia(path);
            // None of the values is empty, so every SetField must return true; the test states the
            // rule as "true unless the value is empty".
            for (const auto &[row, value] :
                 std::vector<std::pair<int, QString>>{{FieldTrack, QStringLiteral("7/12")},
                                                      {FieldTitle, QStringLiteral("Motörhead")},
                                                      {FieldArtist, QStringLiteral("東京")},
                                                      {FieldAlbum, QStringLiteral("€")},
                                                      {FieldGenre, QStringLiteral("Jazz")},
                                                      {FieldYear, QStringLiteral("2001-05-17")},
                                                      {FieldComment, QStringLiteral("Note €")},
                                                      {25, QStringLiteral("Band")},
                                                      {FieldLyrics, QStringLiteral("La la\nLa")}})
                ASSERT_EQ(backEnd(*file)->SetField(row, value), !value.isEmpty());
            // No MIME type is passed, yet mutagen must report image/jpeg below, so the saved type
            // does not come from this argument.
            ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(cover), QString()));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const QJsonObject tags = mutagenTags(path);
        const QString coverLine = QStringLiteral("3 image/jpeg ") + QString::fromLatin1(md5(cover));
        EXPECT_EQ(picturesOf(tags), QStringList{coverLine});
        if (QString::fromLatin1(fixture).endsWith(QLatin1String(".mp3"))) {
            const QJsonObject f = frames(tags);
            // MP3 saves must write ID3v2.3 and also an ID3v1 tag.
            EXPECT_EQ(tags[QStringLiteral("id3")][QStringLiteral("version")].toInt(), 3);
            EXPECT_TRUE(tags[QStringLiteral("id3v1")].toBool());
            EXPECT_EQ(texts(f[QStringLiteral("TRCK")]), QStringList{QStringLiteral("7/12")});
            EXPECT_EQ(texts(f[QStringLiteral("TIT2")]), QStringList{QStringLiteral("Motörhead")});
            EXPECT_EQ(texts(f[QStringLiteral("TPE1")]), QStringList{QStringLiteral("東京")});
            EXPECT_EQ(texts(f[QStringLiteral("TALB")]), QStringList{QStringLiteral("€")});
            EXPECT_EQ(texts(f[QStringLiteral("TCON")]), QStringList{QStringLiteral("Jazz")});
            // ID3v2.3 keeps a full date as year and day-month.
            EXPECT_EQ(texts(f[QStringLiteral("TYER")]), QStringList{QStringLiteral("2001")});
            EXPECT_EQ(texts(f[QStringLiteral("TDAT")]), QStringList{QStringLiteral("1705")});
            EXPECT_EQ(texts(f[QStringLiteral("COMM")]), QStringList{QStringLiteral("Note €")});
            EXPECT_EQ(texts(f[QStringLiteral("TPE2")]), QStringList{QStringLiteral("Band")});
            EXPECT_EQ(texts(f[QStringLiteral("USLT")]), QStringList{QStringLiteral("La la\nLa")});
        } else {
            // Keys are upper-cased and the list is sorted, matching what comments() returns.
            const QStringList expected = {
                QStringLiteral("ALBUM=€"),          QStringLiteral("ALBUMARTIST=Band"),
                QStringLiteral("ARTIST=東京"),      QStringLiteral("COMMENT=Note €"),
                QStringLiteral("DATE=2001-05-17"),  QStringLiteral("GENRE=Jazz"),
                QStringLiteral("LYRICS=La la\nLa"), QStringLiteral("TITLE=Motörhead"),
                QStringLiteral("TRACKNUMBER=7/12"),
            };
            QStringList ours = comments(tags);
            // ENCODER lines are removed before comparing, so only the nine rows set above are
            // compared.
            ours.removeIf([](const QString &line) { return line.startsWith(QLatin1String("ENCODER")); });
            EXPECT_EQ(ours, expected);
        }
    }
}

// Encodes the image into memory in the given format; a failed encode fails the test, and the
// function still returns whatever was written.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A FLAC picture block (in a FLAC file, or an Ogg file's comment) records the picture's width,
// height, colour depth and, for an indexed one, its number of colours, as mutagen reads them.
TEST(TagPreservation, PictureBlocksRecordThePicturesOwnSizeAndColours)
{
    // The colour table has five entries and every pixel uses index 2, so this case expects depth 8
    // and 5 colours.
    QImage indexed(7, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)});
    indexed.fill(2);
    // The alpha channel makes this case expect depth 32 and no colour count.
    QImage alpha(10, 4, QImage::Format_ARGB32);
    alpha.fill(qRgba(10, 20, 30, 40));
    // The last case has a PNG signature but is not an image Qt can decode: the save must still
    // succeed and record 0 for all four values.
    const struct {
        const char *name;
        QByteArray bytes;
        int width, height, depth, colors;
    } cases[] = {
        {"JPEG", fileBytes(fixturePath("cover.jpg")), 16, 16, 24, 0},
        {"PNG", fileBytes(fixturePath("cover.png")), 8, 8, 24, 0},
        {"PNG with alpha", encoded(alpha, "PNG"), 10, 4, 32, 0},
        {"indexed PNG", encoded(indexed, "PNG"), 7, 3, 8, 5},
        {"not a picture Qt reads", QByteArray("\x89PNG\r\n\x1A\nnot really", 18), 0, 0, 0, 0},
    };
    // Every case runs for a FLAC file and for an Ogg file, whose comment carries the same kind of
    // picture block.
    for (const char *fixture : {"tone.flac", "tone.ogg"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(fixture) + ", " + c.name);
            TempDir dir;
            const QString path = dir.copyFixture(QString::fromLatin1(fixture));
            {
                auto file = openMedia(path);
                ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(c.bytes), QString()));
                ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
            }
            // FLAC and Ogg pictures appear under mutagen's top-level pictures key; exactly one
            // must be present after the save.
            const QJsonArray pictures = mutagenTags(path)[QStringLiteral("pictures")].toArray();
            ASSERT_EQ(pictures.size(), 1);
            const QJsonValue p = pictures[0];
            EXPECT_EQ(p[QStringLiteral("md5")].toString(), QString::fromLatin1(md5(c.bytes)));
            EXPECT_EQ(p[QStringLiteral("width")].toInt(), c.width);
            EXPECT_EQ(p[QStringLiteral("height")].toInt(), c.height);
            EXPECT_EQ(p[QStringLiteral("depth")].toInt(), c.depth);
            EXPECT_EQ(p[QStringLiteral("colors")].toInt(), c.colors);
        }
    }
}

// Each rich fixture carries frames, keys or pictures beyond the rows set here; only the title may
// change.
TEST(TagPreservation, SavingATitleKeepsEverythingElse)
{
    for (const char *fixture : {"rich-frames.mp3", "rich-date.mp3", "rich-keys.flac", "rich-keys.ogg",
                                "rich-bigpicture.ogg", "rich-multi.flac"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        // The whole mutagen view is taken before the save so that everything except the title can
        // be compared afterwards.
        const QJsonObject before = mutagenTags(path);
        setAndSave(path, {{FieldTitle, QStringLiteral("New Title")}});
        const QJsonObject after = mutagenTags(path);

        EXPECT_EQ(picturesOf(after), picturesOf(before));
        if (QString::fromLatin1(fixture).endsWith(QLatin1String(".mp3"))) {
            // For MP3 the expected frames are the old ones with only TIT2 replaced, plus the date
            // rewrite the version change brings.
            QJsonObject expected = frames(before);
            expected[QStringLiteral("TIT2")] = QJsonArray{QStringLiteral("New Title")};
            if (expected.contains(QStringLiteral("TDRC"))) { // saved as ID3v2.3: year and day-month
                expected.remove(QStringLiteral("TDRC"));
                expected[QStringLiteral("TYER")] = QJsonArray{QStringLiteral("2001")};
                expected[QStringLiteral("TDAT")] = QJsonArray{QStringLiteral("1705")};
            }
            EXPECT_EQ(frames(after), expected);
            // The PRIV frames and the APE tag are compared separately from the frame map, so a
            // save must keep them too.
            EXPECT_EQ(after[QStringLiteral("id3")][QStringLiteral("priv")],
                      before[QStringLiteral("id3")][QStringLiteral("priv")]);
            EXPECT_EQ(after[QStringLiteral("ape")], before[QStringLiteral("ape")]);
        } else {
            // Every old TITLE line is dropped and a single new one added, so a file with several
            // titles must end up with exactly one.
            QStringList expected = comments(before);
            expected.removeIf([](const QString &line) { return line.startsWith(QLatin1String("TITLE=")); });
            expected.append(QStringLiteral("TITLE=New Title"));
            expected.sort();
            EXPECT_EQ(comments(after), expected);
        }
    }
}

TEST(TagPreservation, ReadsSeveralValuesJoinedAndWritesOne)
{
    for (const char *fixture : {"rich-multi.mp3", "rich-multi.flac"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        {
            auto file = openMedia(path);
            // Several values of one field read back joined by a semicolon; writing a single value
            // must replace all of them.
            EXPECT_EQ(field(*file, FieldArtist), QStringLiteral("First;Second"));
            ASSERT_TRUE(backEnd(*file)->SetField(FieldArtist, QStringLiteral("Only")));
            ASSERT_TRUE(backEnd(*file)->Save());
        }
        EXPECT_EQ(field(*openMedia(path), FieldArtist), QStringLiteral("Only"));
    }
    // A numeric genre of an ID3v2.4 list reads as its name.
    TempDir dir;
    EXPECT_EQ(field(*openMedia(dir.copyFixture(QStringLiteral("rich-multi.mp3"))), FieldGenre),
              QStringLiteral("Jazz;Rock"));
}

TEST(TagPreservation, Mp3ApeTagAndDescribedCommentsAreKept)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("rich-frames.mp3"));
    {
        auto file = openMedia(path);
        // The fixture holds both an ID3v2 tag and an APE tag.
        EXPECT_EQ(backEnd(*file)->presence(), PresenceId3v2 | PresenceApe);
        EXPECT_EQ(field(*file, 25), QStringLiteral("Ape Band")); // only the APE tag has it
        // A value set once is written to both tags, as the TPE2 and APE checks after the save
        // show.
        ASSERT_TRUE(backEnd(*file)->SetField(25, QStringLiteral("Both Band")));
        // The comment is the frame without a description; iTunes' described one stays.
        EXPECT_EQ(field(*file, FieldComment), QStringLiteral("Plain comment"));
        // Clearing the plain comment returns false; after the save COMM must be gone while the
        // described COMM:iTunNORM stays.
        EXPECT_FALSE(backEnd(*file)->SetField(FieldComment, QString()));
        ASSERT_TRUE(backEnd(*file)->Save());
    }
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(texts(frames(tags)[QStringLiteral("TPE2")]), QStringList{QStringLiteral("Both Band")});
    EXPECT_FALSE(frames(tags).contains(QStringLiteral("COMM")));
    // The described comment survives byte for byte, including its leading space.
    EXPECT_EQ(texts(frames(tags)[QStringLiteral("COMM:iTunNORM")]),
              QStringList{QStringLiteral(" 0000044E 00000478 00003A8D")});
    EXPECT_EQ(tags[QStringLiteral("ape")][QStringLiteral("Album Artist")].toString(),
              QStringLiteral("Both Band"));
    // An APE key that matches no row is kept unchanged.
    EXPECT_EQ(tags[QStringLiteral("ape")][QStringLiteral("Custom Key")].toString(),
              QStringLiteral("kept as it is"));
    // Even with an APE tag present, the save writes ID3v2.3 and keeps ID3v1.
    EXPECT_EQ(tags[QStringLiteral("id3")][QStringLiteral("version")].toInt(), 3);
    EXPECT_TRUE(tags[QStringLiteral("id3v1")].toBool());
}

TEST(TagPreservation, FlacWithoutACommentBlockCanBeTagged)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("rich-nocomment.flac"));
    // The audio hash is taken before anything is written, so the save can be shown to leave the
    // audio alone.
    const QByteArray audio = audioHash(path);
    {
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        // With no comment block the file still opens and reports no presence bits.
        EXPECT_EQ(backEnd(*file)->presence(), 0);
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Tagged At Last")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        // The save itself updates presence, without a reopen.
        EXPECT_EQ(backEnd(*file)->presence(), PresenceXiph);
    }
    EXPECT_EQ(comments(mutagenTags(path)), QStringList{QStringLiteral("TITLE=Tagged At Last")});
    EXPECT_EQ(audioHash(path), audio);
}

TEST(TagPreservation, OggFilesOpenAsTheCodecTheyHold)
{
    // Each fixture is copied under a name whose extension does not name its codec; the expected
    // sample rate shows which codec was read from the contents.
    const struct {
        const char *fixture;
        const char *as;
        int sampleRate;
    } cases[] = {
        {"tagged.opus", "opus-inside.ogg", 48000}, {"tagged.spx", "speex-inside.ogg", 8000},
        {"tagged.oga", "flac-inside.ogg", 8000},   {"tagged.ogg", "vorbis-inside.oga", 44100},
        {"tagged.opus", "opus-inside.oga", 48000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.as);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture), QString::fromLatin1(c.as));
        {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
            EXPECT_EQ(file->m_SampleRate, c.sampleRate);
            EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Tagged Title"));
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Retitled")));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        EXPECT_EQ(field(*openMedia(path), FieldTitle), QStringLiteral("Retitled"));
    }
}

TEST(TagPreservation, AudioIsNeverTouched)
{
    const QByteArray big = bigPicture();
    // Each format's tagged fixture, or its tone when it has no tagged one, plus extra copies whose
    // larger tags make the save grow Ogg pages or move ID3 and APE data.
    std::vector<std::pair<std::string, std::string>> files; // fixture, copy name
    for (const FormatCase &c : formatCases())
        files.emplace_back(*c.tagged ? c.tagged : c.tone, std::string("audio.") + c.extension);
    files.emplace_back("tone.ogg", "grown.ogg");
    files.emplace_back("tone.opus", "grown.opus");
    files.emplace_back("rich-bigpicture.ogg", "big.ogg");
    files.emplace_back("rich-frames.mp3", "rich.mp3");
    for (const auto &[fixture, as] : files) {
        SCOPED_TRACE(as);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromStdString(fixture), QString::fromStdString(as));
        const QByteArray audio = audioHash(path);
        // S3M, IT and XM keep their names among the samples: for them the test only reopens.
        const bool hashable =
            !QString::fromStdString(as).contains(QRegularExpression(QStringLiteral("\\.(s3m|it|xm)$")));
        if (hashable) {
            // An empty hash means audioHash could not locate the audio, which would make the
            // comparisons below prove nothing.
            ASSERT_FALSE(audio.isEmpty()) << "the test cannot follow the file's structure";
        }
        int sampleRate = 0;
        {
            auto file = openMedia(path);
            sampleRate = file->m_SampleRate;
            // A longer title and a 70 KiB picture make the tag grow, so the save has to move or
            // rewrite data around the audio.
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle,
                                              QStringLiteral("A longer title than before, to move things")));
            // Its answer is not checked, because modules refuse pictures.
            backEnd(*file)->SetPicture(bufferOf(big), QStringLiteral("image/png")); // modules hold none
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        bool crcOk = false;
        if (hashable) {
            // After each save the hash must be unchanged and audioHash must report crcOk as true.
            EXPECT_EQ(audioHash(path, &crcOk), audio) << "after a save";
            EXPECT_TRUE(crcOk);
        }
        {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
            EXPECT_EQ(file->m_SampleRate, sampleRate);
            // The strip runs on a fresh object, then the audio is hashed again.
            ASSERT_TRUE(backEnd(*file)->RemoveTag()) << qPrintable(backEnd(*file)->lastError());
        }
        if (hashable) {
            EXPECT_EQ(audioHash(path, &crcOk), audio) << "after a strip";
            EXPECT_TRUE(crcOk);
        }
        // A last reopen shows the stripped file still parses, with the sample rate it had before.
        bool opened = false;
        auto file = openMedia(path, &opened);
        EXPECT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(file->m_SampleRate, sampleRate);
    }
}

TEST(TagPreservation, Mp3RefusesRowsAnId3v23SaveWouldDrop)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.mp3"));
    {
        auto file = openMedia(path);
        // The back-end's answer, which the media file refuses such values by (before they are
        // taken, so none ever reaches a save).
        EXPECT_TRUE(backEnd(*file)->FieldRefusal(39).contains(QStringLiteral("ID3v2.3")));  // Mood, TMOO
        EXPECT_TRUE(backEnd(*file)->FieldRefusal(111).contains(QStringLiteral("ID3v2.3"))); // Set Subtitle, TSST
        EXPECT_TRUE(backEnd(*file)->FieldRefusal(108).isEmpty());                           // Sort Artist, TSOP
        // Sort Artist has no refusal, so it must be written and read back; Mood was never set here
        // and must read empty.
        EXPECT_TRUE(backEnd(*file)->SetField(108, QStringLiteral("Band, The")));
        ASSERT_TRUE(backEnd(*file)->Save());
    }
    auto file = openMedia(path);
    EXPECT_EQ(field(*file, 108), QStringLiteral("Band, The"));
    EXPECT_EQ(field(*file, 39), QString());
}

// Tag records TagLib drops while reading (a damaged picture, a comment field it cannot parse, an
// APE item with a bad key) would be gone after its next save: such a file reads as damaged and
// every save of it is refused, leaving each byte in place. Files whose records all parse save
// as before and keep every record.

#include "TagTestSupport.h"

#include <QJsonArray>

#include <functional>

#include <taglib/flacfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

const QString kRefused = QStringLiteral("the file was left as it is");

// The offset of the n-th (0-based) FLAC metadata block of the type, or -1.
qsizetype flacBlock(const QByteArray &d, int type, int n)
{
    qsizetype pos = d.indexOf("fLaC") + 4;
    while (pos + 4 <= d.size()) {
        if ((uchar(d[pos]) & 0x7F) == type && n-- == 0)
            return pos;
        const bool last = uchar(d[pos]) & 0x80;
        pos += 4 + ((qsizetype(uchar(d[pos + 1])) << 16) | (uchar(d[pos + 2]) << 8) | uchar(d[pos + 3]));
        if (last)
            break;
    }
    return -1;
}

void putBe32(QByteArray &d, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char(value >> (24 - 8 * i));
}

uint32_t be32At(const QByteArray &d, qsizetype at)
{
    return (uint32_t(uchar(d[at])) << 24) | (uint32_t(uchar(d[at + 1])) << 16) |
           (uint32_t(uchar(d[at + 2])) << 8) | uchar(d[at + 3]);
}

// Changes one inner length of the second picture block of a FLAC file: 0 the MIME type's, 1 the
// description's, 2 the data's. The block's own size stays right.
std::function<void(QByteArray &)> pictureLength(int which, uint32_t (*change)(uint32_t))
{
    return [which, change](QByteArray &d) {
        const qsizetype block = flacBlock(d, 6, 1);
        ASSERT_GT(block, 0);
        qsizetype at = block + 4 + 4; // the block header, the picture type
        if (which >= 1)
            at += 4 + be32At(d, at); // past the MIME type
        if (which >= 2)
            at += 4 + be32At(d, at) + 16; // past the description, width, height, depth, colours
        putBe32(d, at, change(be32At(d, at)));
    };
}

uint32_t plus1000(uint32_t length)
{
    return length + 1000;
}

// Near 4 GB: TagLib adds it in 32 bits, wraps around and keeps a cut-short picture.
uint32_t nearly4G(uint32_t)
{
    return 0xFFFFFFF0u;
}

std::function<void(QByteArray &)> replaceText(const QByteArray &from, const QByteArray &to)
{
    return [from, to](QByteArray &d) {
        ASSERT_EQ(from.size(), to.size());
        const qsizetype at = d.indexOf(from);
        ASSERT_GE(at, 0);
        d.replace(at, to.size(), to);
    };
}

struct DamagedCase {
    const char *name;
    const char *fixture;
    const char *as;
    std::function<void(QByteArray &)> damage; // none for the damaged fixtures
};

} // namespace

TEST(TagRecords, FilesWhoseRecordsTagLibDropsAreNeverWritten)
{
    const DamagedCase cases[] = {
        // A picture block whose data length claims 16 bytes more than the block holds.
        {"FLAC picture data", "damaged-picture.flac", "p.flac", {}},
        // The same picture structure, base64-coded in the comment.
        {"Vorbis comment picture", "damaged-picture.ogg", "p.ogg", {}},
        {"Opus comment picture", "damaged-picture.opus", "p.opus", {}},
        // A picture field that swallowed the field after it: its base64 runs into binary.
        {"joined comment fields", "joined-fields.ogg", "j.ogg", {}},
        {"FLAC picture MIME type", "rich-keys.flac", "m.flac", pictureLength(0, plus1000)},
        {"FLAC picture description", "rich-keys.flac", "d.flac", pictureLength(1, plus1000)},
        {"FLAC picture data", "rich-keys.flac", "b.flac", pictureLength(2, plus1000)},
        {"FLAC picture data, near 4 GB", "rich-keys.flac", "w.flac", pictureLength(2, nearly4G)},
        // A field without "=": TagLib skips it.
        {"FLAC comment field", "rich-keys.flac", "f.flac",
         replaceText("R128_TRACK_GAIN=", "R128_TRACK_GAIN_")},
        // An APE item whose key has a control character: TagLib skips it.
        {"APE item beside ID3v2", "rich-frames.mp3", "a.mp3", replaceText("Custom Key", "Custom\x01Key")},
        {"APE item", "tagged.wv", "a.wv",
         replaceText("Composer", "Compo\x01"
                                 "er")},
    };
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = fileBytes(fixturePath(QString::fromLatin1(c.fixture)));
        if (c.damage)
            c.damage(bytes);
        TempDir dir;
        const QString path = dir.write(QString::fromLatin1(c.as), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagTagDamaged));
        EXPECT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
        EXPECT_FALSE(backEnd(*file)->Save());
        const QString error = backEnd(*file)->lastError();
        EXPECT_TRUE(error.contains(kRefused)) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.as))) << qPrintable(error);
        EXPECT_FALSE(backEnd(*file)->RemoveTag());
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(TagRecords, RefusalNamesWhatIsDamaged)
{
    const struct {
        const char *fixture;
        const char *reason;
    } cases[] = {
        {"damaged-picture.flac", "a picture of its tag claims more bytes than the picture holds"},
        {"damaged-picture.opus", "a picture of its tag claims more bytes than the picture holds"},
        {"joined-fields.ogg", "a picture of its comment is not valid base64"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        auto file = openMedia(dir.copyFixture(QString::fromLatin1(c.fixture)));
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("x")));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QLatin1String(c.reason)))
            << qPrintable(backEnd(*file)->lastError());
    }
}

TEST(TagRecords, FilesWhoseRecordsAllParseSaveAndKeepThem)
{
    const struct {
        const char *fixture;
        int pictures; // as mutagen reads them after the save
    } cases[] = {
        {"rich-keys.flac", 2},  {"rich-keys.ogg", 2}, {"rich-bigpicture.ogg", 1},
        {"rich-frames.mp3", 2}, {"tagged.opus", 1},   {"tagged.oga", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        const QJsonObject before = mutagenTags(path);
        {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
            EXPECT_FALSE(file->HasFlag(CMediaFile::FlagTagDamaged));
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Saved Title")));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        auto reread = openMedia(path);
        EXPECT_EQ(field(*reread, FieldTitle), QStringLiteral("Saved Title"));
        EXPECT_FALSE(reread->HasFlag(CMediaFile::FlagTagDamaged));
        const QJsonObject after = mutagenTags(path);
        const QJsonValue id3 = after.value(QStringLiteral("id3"));
        const QJsonArray pictures =
            (id3.isObject() ? id3[QStringLiteral("pictures")] : after[QStringLiteral("pictures")]).toArray();
        EXPECT_EQ(pictures.size(), c.pictures);
        const QJsonValue id3Before = before.value(QStringLiteral("id3"));
        EXPECT_EQ(pictures, (id3Before.isObject() ? id3Before[QStringLiteral("pictures")]
                                                  : before[QStringLiteral("pictures")])
                                .toArray());
        EXPECT_EQ(after.value(QStringLiteral("ape")), before.value(QStringLiteral("ape")));
    }
}

TEST(TagRecords, GoodFlacWithTwoPicturesKeepsBothBlocks)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("rich-keys.flac"));
    {
        auto file = openMedia(path);
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Two Pictures")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    // TagLib's own FLAC class, apart from the back-end.
    TagLib::FLAC::File flac(QFile::encodeName(path).constData());
    ASSERT_TRUE(flac.isValid());
    const TagLib::List<TagLib::FLAC::Picture *> pictures = flac.pictureList();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->type(), TagLib::FLAC::Picture::FrontCover);
    EXPECT_EQ(pictures[1]->type(), TagLib::FLAC::Picture::BackCover);
    const QByteArray cover = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    EXPECT_EQ(QByteArray(pictures[0]->data().data(), qsizetype(pictures[0]->data().size())), cover);
}

TEST(TagRecords, EveryTaggedFixtureReadsUndamaged)
{
    for (const FormatCase &c : formatCases()) {
        if (!*c.tagged)
            continue;
        SCOPED_TRACE(c.name);
        TempDir dir;
        bool opened = false;
        auto file = openMedia(
            dir.copyFixture(QString::fromLatin1(c.tagged), QStringLiteral("t.") + c.extension), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagTagDamaged));
    }
}

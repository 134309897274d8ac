// DSF and DSDIFF, whose file classes are ours: properties, the ID3v2 block's place and version,
// and the chunks around it.

#include "AudioHash.h"
#include "TagTestSupport.h"

#include <QtEndian>

namespace {

// The ID3v2 major version of the block a DSF header points at, or of a DSDIFF "ID3 " chunk.
int id3Version(const QByteArray &d)
{
    qsizetype at = -1;
    if (d.startsWith("DSD "))
        at = qsizetype(qFromLittleEndian<uint64_t>(d.constData() + 20));
    else if (const qsizetype chunk = d.indexOf("ID3 "); chunk >= 0)
        at = chunk + 12;
    return at > 0 && d.mid(at, 3) == "ID3" ? uchar(d[at + 3]) : 0;
}

} // namespace

TEST(DsdFiles, PropertiesAndTheTagVersionTheFileHad)
{
    const struct {
        const char *fixture;
        int version;
    } cases[] = {{"tagged.dsf", 3}, {"tagged.dff", 4}, {"tone.dsf", 4}, {"tone.dff", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
            EXPECT_EQ(file->m_SampleRate, 2822400);
            EXPECT_EQ(file->m_BitRate, 5644); // one bit per sample and channel
            EXPECT_EQ(file->m_ChannelMode, 1);
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("DSD title")));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const QByteArray bytes = fileBytes(path);
        EXPECT_EQ(id3Version(bytes), c.version);
        // The header's total size follows the file.
        const uint64_t claimed = bytes.startsWith("DSD ")
                                     ? qFromLittleEndian<uint64_t>(bytes.constData() + 12)
                                     : qFromBigEndian<uint64_t>(bytes.constData() + 4) + 12;
        EXPECT_EQ(claimed, uint64_t(bytes.size()));
        EXPECT_EQ(field(*openMedia(path), FieldTitle), QStringLiteral("DSD title"));
    }
}

TEST(DsdFiles, DsdiffChunksAfterTheTagSurviveItsGrowth)
{
    // tagged.dff ends with its "ID3 " chunk; a comment chunk after it must move along intact.
    QByteArray bytes = fileBytes(fixturePath(QStringLiteral("tagged.dff")));
    const QByteArray comment =
        QByteArray("COMT") + QByteArray("\0\0\0\0\0\0\0\x06", 8) + QByteArray("after!");
    bytes.append(comment);
    qToBigEndian<uint64_t>(uint64_t(bytes.size() - 12), bytes.data() + 4);
    TempDir dir;
    const QString path = dir.write(QStringLiteral("middle.dff"), bytes);
    const QByteArray audio = audioHash(path);
    ASSERT_FALSE(audio.isEmpty());
    {
        auto file = openMedia(path);
        ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(QByteArray(5000, 'p')), QStringLiteral("image/png")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    QByteArray after = fileBytes(path);
    EXPECT_TRUE(after.endsWith(comment));
    EXPECT_EQ(qFromBigEndian<uint64_t>(after.constData() + 4), uint64_t(after.size() - 12));
    EXPECT_EQ(audioHash(path), audio);
    {
        auto file = openMedia(path);
        EXPECT_EQ(pictureOf(*file), QByteArray(5000, 'p'));
        ASSERT_TRUE(backEnd(*file)->RemoveTag()) << qPrintable(backEnd(*file)->lastError());
    }
    after = fileBytes(path);
    EXPECT_EQ(after.indexOf("ID3 "), -1);
    EXPECT_TRUE(after.endsWith(comment));
    EXPECT_EQ(audioHash(path), audio);
}

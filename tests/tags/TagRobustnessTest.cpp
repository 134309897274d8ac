// Damaged files: truncated and bit-flipped copies of every fixture, and size fields that claim
// more than the file holds. Nothing may crash; a refused save leaves the file as it was.

#include "TagTestSupport.h"

#include <functional>
#include <random>

namespace {

const QString kRobustRefused = QStringLiteral("the file was left as it is");

std::vector<std::pair<QString, QString>> fuzzFixtures() // fixture, copy name
{
    std::vector<std::pair<QString, QString>> out;
    for (const FormatCase &c : formatCases())
        out.emplace_back(QString::fromLatin1(*c.tagged ? c.tagged : c.tone),
                         QStringLiteral("f.") + c.extension);
    out.emplace_back(QStringLiteral("rich-frames.mp3"), QStringLiteral("f.mp3"));
    out.emplace_back(QStringLiteral("rich-bigpicture.ogg"), QStringLiteral("f.ogg"));
    return out;
}

// Everything a user can do to a file; a refused save must leave every byte in place, and a file
// we saved must open again.
void exercise(const QString &path)
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    CTag__ *tag = backEnd(*file);
    if (!opened) {
        EXPECT_FALSE(tag->lastError().isEmpty());
        const QByteArray before = fileBytes(path);
        EXPECT_FALSE(tag->SetField(FieldTitle, QStringLiteral("x")));
        EXPECT_FALSE(tag->Save());
        EXPECT_EQ(fileBytes(path), before);
        return;
    }
    QString value;
    for (int row = 1; row < kFieldCount; ++row)
        tag->GetField(row, value);
    tag->GetPicture();
    tag->SetField(FieldTitle, QStringLiteral("Fuzz Motörhead"));
    tag->SetField(FieldLyrics, QStringLiteral("la"));
    tag->SetPicture(bufferOf(QByteArray("\xFF\xD8\xFF\xE0 not really a picture", 25)), QString());
    const QByteArray before = fileBytes(path);
    if (tag->Save()) {
        bool again = false;
        auto reread = openMedia(path, &again);
        EXPECT_TRUE(again) << "saved but unreadable: " << qPrintable(backEnd(*reread)->lastError());
    } else if (tag->lastError().contains(kRobustRefused)) {
        EXPECT_EQ(fileBytes(path), before);
    }
    tag->RemoveTag();
}

} // namespace

TEST(TagRobustness, BrokenFilesFailToOpenCleanly)
{
    const struct {
        const char *fixture;
        const char *as;
    } cases[] = {
        {"truncated.mp3", "t.mp3"}, {"truncated.flac", "t.flac"}, {"not-audio.mp3", "n.mp3"},
        {"empty.flac", "e.flac"},   {"empty.flac", "e.ogg"},      {"not-audio.mp3", "n.wav"},
        {"not-audio.mp3", "n.dsf"}, {"not-audio.mp3", "n.dff"},   {"tone.flac", "wrong.mp3"},
        {"tone.mp3", "wrong.m4r"},  {"tone.ogg", "wrong.ape"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.as);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture), QString::fromLatin1(c.as));
        const QByteArray before = fileBytes(path);
        bool opened = true;
        auto file = openMedia(path, &opened);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(backEnd(*file)->lastError().isEmpty());
        EXPECT_FALSE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("x")));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_FALSE(backEnd(*file)->RemoveTag());
        EXPECT_EQ(file->m_SampleRate, 0);
        EXPECT_EQ(fileBytes(path), before);
    }
}

TEST(TagRobustness, TruncatedCopies)
{
    for (const auto &[fixture, as] : fuzzFixtures()) {
        const QByteArray whole = fileBytes(fixturePath(fixture));
        const qsizetype n = whole.size();
        for (const qsizetype cut :
             {qsizetype(0), qsizetype(1), qsizetype(4), qsizetype(10), qsizetype(27), qsizetype(64),
              qsizetype(100), qsizetype(200), n / 4, n / 2, 3 * n / 4, n - 129, n - 33, n - 1}) {
            if (cut < 0 || cut >= n)
                continue;
            SCOPED_TRACE(fixture.toStdString() + " cut at " + std::to_string(cut));
            TempDir dir;
            exercise(dir.write(as, whole.left(cut)));
        }
    }
}

TEST(TagRobustness, BitFlippedCopies)
{
    std::mt19937 random(7); // the same copies on every run
    for (const auto &[fixture, as] : fuzzFixtures()) {
        const QByteArray whole = fileBytes(fixturePath(fixture));
        for (int variant = 0; variant < 32; ++variant) {
            QByteArray bytes = whole;
            // Most flips land in the first 4 KB, where the headers and tags are parsed.
            const qsizetype span = variant < 24 ? std::min<qsizetype>(bytes.size(), 4096) : bytes.size();
            const int flips = 1 + int(random() % 8);
            std::string where;
            for (int i = 0; i < flips; ++i) {
                const qsizetype at = qsizetype(random() % uint32_t(span));
                bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
                where += " " + std::to_string(at);
            }
            SCOPED_TRACE(fixture.toStdString() + " flipped at" + where);
            TempDir dir;
            exercise(dir.write(as, bytes));
        }
    }
}

TEST(TagRobustness, SizeFieldsClaimingTooMuchAreNeverWritten)
{
    using Locate = std::function<qsizetype(const QByteArray &)>;
    const auto id3Size = [](const QByteArray &) -> qsizetype { return 6; };
    const auto apeFooterSize = [](const QByteArray &d) -> qsizetype {
        const qsizetype footer = d.lastIndexOf("APETAGEX");
        return footer < 0 ? -1 : footer + 12;
    };
    const auto flacPadding = [](const QByteArray &d) -> qsizetype {
        // The last metadata block's 24-bit length.
        qsizetype pos = d.indexOf("fLaC") + 4;
        while (!(uchar(d[pos]) & 0x80))
            pos += 4 + ((qsizetype(uchar(d[pos + 1])) << 16) | (uchar(d[pos + 2]) << 8) | uchar(d[pos + 3]));
        return pos + 1;
    };
    const auto lastOggPage = [](const QByteArray &d) -> qsizetype {
        const qsizetype page = d.lastIndexOf("OggS");
        return page + 27 + uchar(d[page + 26]) - 1; // its last lacing value
    };
    const auto atomSize = [](const char *type) { // the 32-bit size before the atom's type
        return [type](const QByteArray &d) -> qsizetype {
            const qsizetype at = d.indexOf(type);
            return at < 4 ? -1 : at - 4;
        };
    };
    const auto after = [](const char *id) { // a chunk's size after its id
        return [id](const QByteArray &d) -> qsizetype {
            const qsizetype at = d.indexOf(id);
            return at < 0 ? -1 : at + 4;
        };
    };
    const struct {
        const char *fixture;
        const char *as;
        Locate locate;
        QByteArray claim;
    } cases[] = {
        {"tagged.mp3", "c.mp3", id3Size, QByteArray("\x7F\x7F\x7F\x7F", 4)},
        {"rich-frames.mp3", "c.mp3", apeFooterSize, QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.tta", "c.tta", id3Size, QByteArray("\x7F\x7F\x7F\x7F", 4)},
        {"tagged.flac", "c.flac", flacPadding, QByteArray("\xFF\xFF\xFF", 3)},
        {"tagged.ogg", "c.ogg", lastOggPage, QByteArray("\xFF", 1)},
        {"tagged.opus", "c.opus", lastOggPage, QByteArray("\xFF", 1)},
        {"tagged.mpc", "c.mpc", apeFooterSize, QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.ape", "c.ape", apeFooterSize, QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.wv", "c.wv", apeFooterSize, QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.m4a", "c.m4r", atomSize("moov"), QByteArray("\x00\x10\x00\x00", 4)},
        {"tagged.wav", "c.wav", after("data"), QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.wav", "riff.wav", after("RIFF"), QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.aiff", "form.aiff", after("FORM"), QByteArray("\x00\x00\xFF\xFF", 4)},
        {"tagged.m4a", "mdat.m4r", atomSize("mdat"), QByteArray("\x00\x10\x00\x00", 4)},
        {"tagged.m4a", "udta.m4r", atomSize("udta"), QByteArray("\x00\x10\x00\x00", 4)},
        {"tagged.aiff", "c.aiff", after("SSND"), QByteArray("\x00\x00\xFF\xFF", 4)},
        {"tagged.dsf", "c.dsf", after("data"), QByteArray("\xFF\xFF\x00\x00", 4)},
        {"tagged.dff", "c.dff", after("FRM8"), QByteArray("\x00\x00\x00\x00\x00\xFF\x00\x00", 8)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.as);
        QByteArray bytes = fileBytes(fixturePath(QString::fromLatin1(c.fixture)));
        const qsizetype at = c.locate(bytes);
        ASSERT_GT(at, 0);
        bytes.replace(at, c.claim.size(), c.claim);
        TempDir dir;
        const QString path = dir.write(QString::fromLatin1(c.as), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        if (!opened) { // refusing to read it at all is as safe
            EXPECT_FALSE(backEnd(*file)->Save());
        } else {
            EXPECT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
            EXPECT_FALSE(backEnd(*file)->Save());
            EXPECT_TRUE(backEnd(*file)->lastError().contains(kRobustRefused)) << qPrintable(backEnd(*file)->lastError());
            EXPECT_FALSE(backEnd(*file)->RemoveTag());
        }
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(TagRobustness, MusepackPacketSizesThatOverflowAreRefused)
{
    // A Musepack packet's size takes up to nine seven-bit groups: nine 0xFF bytes say 2^63 - 1,
    // which overflowed the walk's sum of place and size, so that the check let the file be saved.
    const auto endPacketSize = [](QByteArray &d) {
        const qsizetype at = d.lastIndexOf("SE\x03");
        if (at > 0)
            d.replace(at + 2, 1, QByteArray(9, char(0xFF)));
        return at > 0;
    };
    const struct {
        const char *fixture;
        bool damageEndPacket;
    } cases[] = {
        {"packet-size-overflow.mpc", false}, // the file the fuzzer found: a header packet of that size
        // A header packet of fourteen size groups: TagLib's size of its data wraps to just under
        // 2^64, a read of which once made room for 4 GiB.
        {"packet-size-wraps.mpc", false},
        {"tagged.mpc", true},                // a whole file whose stream-end packet claims it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        QByteArray bytes = fileBytes(fixturePath(QString::fromLatin1(c.fixture)));
        ASSERT_TRUE(!c.damageEndPacket || endPacketSize(bytes));
        TempDir dir;
        const QString path = dir.write(QStringLiteral("c.mpc"), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        if (opened) {
            EXPECT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
            EXPECT_FALSE(backEnd(*file)->Save());
            EXPECT_TRUE(backEnd(*file)->lastError().contains(kRobustRefused))
                << qPrintable(backEnd(*file)->lastError());
        } else {
            EXPECT_FALSE(backEnd(*file)->Save());
        }
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(TagRobustness, ModuleLayoutsTagLibWouldWriteWronglyAreRefused)
{
    // TagLib 1.13 looks for the second instrument of this module inside the first one's
    // samples and would write its name there.
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("rich-instruments.xm"));
    const QByteArray before = fileBytes(path);
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(field(*file, FieldComment), QStringLiteral("First\nSecond\nOne\nTwo"));
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Renamed")));
    EXPECT_FALSE(backEnd(*file)->Save());
    EXPECT_TRUE(backEnd(*file)->lastError().contains(kRobustRefused)) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(fileBytes(path), before);
}

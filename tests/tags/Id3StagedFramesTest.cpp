// The read-back of a save's staged ID3v2 tag narrowed to the frames of the edited rows reads those
// rows as the back-end's read of the whole file does, in every form of tag the whole read takes
// apart, or gives nothing (and the save reads the whole file) where it cannot answer for it.

#include "TagTestSupport.h"

#include "tags/TagFields.h"
#include "tags/id3/Id3StagedFrames.h"

#include <taglib/id3v2tag.h>

#include <cstring>
#include <initializer_list>

namespace {

QByteArray bytesOf(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), qsizetype(list.size()));
}

QByteArray bigEndian(uint32_t n)
{
    return bytesOf({char(n >> 24), char(n >> 16), char(n >> 8), char(n)});
}

QByteArray synchsafe(uint32_t n)
{
    return bytesOf({char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)});
}

// An ID3v2.3 frame; a text frame's contents start with their encoding byte.
QByteArray frame3(const QByteArray &id, const QByteArray &contents)
{
    return id + bigEndian(uint32_t(contents.size())) + QByteArray(2, '\0') + contents;
}

QByteArray text3(const char *id, const QByteArray &latin1)
{
    return frame3(QByteArray(id), '\0' + latin1);
}

// An ID3v2.4 frame, its size synchsafe unless `plainSize` (as iTunes writes some), its flags given.
QByteArray frame4(const QByteArray &id, const QByteArray &contents, bool plainSize = false, char flags = 0)
{
    const uint32_t size = uint32_t(contents.size());
    return id + (plainSize ? bigEndian(size) : synchsafe(size)) + bytesOf({'\0', flags}) + contents;
}

QByteArray text4(const char *id, const QByteArray &utf8, bool plainSize = false)
{
    return frame4(QByteArray(id), '\x03' + utf8, plainSize);
}

QByteArray tag(int version, char flags, const QByteArray &body)
{
    return QByteArray("ID3") + char(version) + '\0' + flags + synchsafe(uint32_t(body.size())) + body;
}

// Every 0xFF followed by a zero byte, which the reader takes out again.
QByteArray unsynchronised(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes) {
        out += c;
        if (c == '\xff')
            out += '\0';
    }
    return out;
}

const QByteArray kPadding(64, '\0');

int rowNamed(const char *name)
{
    for (int row = 1; row < kFieldCount; ++row) {
        if (std::strcmp(g_Fields[row].Name, name) == 0)
            return row;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
}

struct Shown {
    int row;
    QString value; // as the read of the whole file shows it
};

} // namespace

TEST(Id3StagedFrames, ReadTheEditedRowsAsTheWholeFileReadsThem)
{
    const int originalYear = rowNamed("Original Release Year");
    const int involved = rowNamed("Involved People");
    // Its size, read as a synchsafe number, would end it within its text.
    const QByteArray comment300 = '\x03' + QByteArray("eng") + '\0' + QByteArray(295, 'c');
    const struct Case {
        const char *name;
        QByteArray tag;
        std::vector<Shown> rows;
    } cases[] = {
        {"ID3v2.3, a year with its day and time in frames of their own",
         tag(3, 0,
             text3("TIT2", "Title") + text3("TYER", "2001") + text3("TDAT", "0302") + text3("TIME", "0405") +
                 text3("TALB", "Album") + kPadding),
         {{FieldYear, QStringLiteral("2001-02-03T04:05")}, {FieldAlbum, QStringLiteral("Album")}}},
        {"ID3v2.3, an original release year",
         tag(3, 0, text3("TORY", "1999") + text3("TALB", "Album") + kPadding),
         {{originalYear, QStringLiteral("1999")}}},
        {"ID3v2.3 unsynchronised as a whole",
         tag(3, '\x80',
             unsynchronised(text3("TIT2", "\xff\xff Title") + text3("TALB", "\xff Album\xff") + kPadding)),
         {{FieldAlbum, QStringLiteral("\u00ff Album\u00ff")},
          {FieldTitle, QStringLiteral("\u00ff\u00ff Title")}}},
        {"ID3v2.3 holding iTunes' ID3v2.2 frames",
         tag(3, 0,
             frame3(QByteArray("TT2\0", 4), QByteArray("\0iTunes Title", 13)) + text3("TALB", "A") +
                 kPadding),
         {{FieldTitle, QStringLiteral("iTunes Title")}}},
        {"ID3v2.3, a genre number and comments with and without a description",
         tag(3, 0,
             text3("TCON", "(17)") + frame3("COMM", QByteArray("\0eng", 4) + "Note" + '\0' + "described") +
                 frame3("COMM", QByteArray("\0eng", 4) + '\0' + "Plain comment") + kPadding),
         {{FieldGenre, QStringLiteral("Rock")}, {FieldComment, QStringLiteral("Plain comment")}}},
        {"ID3v2.3, involved people with an empty entry",
         tag(3, 0, frame3("IPLS", QByteArray("\0Mix\0\0Arr\0Ann", 13)) + kPadding),
         {{involved, QStringLiteral("Mix;;Arr;Ann")}}},
        // TagLib takes a footer's length off the frames' room too: the zeros after the frames
        // stand for it.
        {"ID3v2.4 with an extended header and a footer",
         [] {
             const QByteArray body = bytesOf({'\0', '\0', '\0', '\x06', '\x01', '\0'}) +
                                     text4("TALB", "Album ⅳ") + text4("TDRC", "2020-01-02") +
                                     QByteArray(10, '\0');
             QByteArray t = tag(4, '\x50', body);
             t += QByteArray("3DI") + '\x04' + '\0' + '\x50' + synchsafe(uint32_t(body.size()));
             return t;
         }(),
         {{FieldAlbum, QStringLiteral("Album ⅳ")}, {FieldYear, QStringLiteral("2020-01-02")}}},
        {"ID3v2.4, frame sizes written as plain numbers",
         tag(4, 0, frame4("COMM", comment300, true) + text4("TALB", "After", true) + kPadding),
         {{FieldComment, QString(295, QLatin1Char('c'))}, {FieldAlbum, QStringLiteral("After")}}},
        {"ID3v2.4, a frame unsynchronised with its data length",
         tag(4, 0,
             frame4("TALB", synchsafe(8) + unsynchronised(QByteArray("\x00\xff\xe0 Alb\xff", 8)), false,
                    '\x03') +
                 kPadding),
         {{FieldAlbum, QString::fromLatin1("\xff\xe0 Alb\xff")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.path(QStringLiteral("staged.mp3"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.tag + fileBytes(fixturePath(QStringLiteral("tone.mp3"))));
        }
        bool opened = false;
        auto whole = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*whole)->lastError());
        QFile staged(path);
        ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
        const Id3StagedFrames::Read read = [&staged](qint64 pos, qint64 size) {
            staged.seek(pos);
            return staged.read(size);
        };
        std::vector<int> rows;
        for (const Shown &s : c.rows)
            rows.push_back(s.row);
        const auto frames = Id3StagedFrames::read(read, rows);
        ASSERT_TRUE(frames) << "nothing read of the staged tag";
        for (const Shown &s : c.rows) {
            SCOPED_TRACE(g_Fields[s.row].Name);
            EXPECT_EQ(field(*whole, s.row), s.value) << "the whole file reads another value";
            QString value;
            TagFields::getId3(*frames, s.row, value);
            EXPECT_EQ(value, s.value) << "the staged frames read another value than the whole file";
        }
    }
}

// A tag the narrow read cannot answer for gives nothing, and the save then reads the whole file:
// a frame TagLib's parse would stop at (the frames after it are not read), a tag of another
// version or none at the start, no frame of the rows at all.
TEST(Id3StagedFrames, GiveNothingWhereTheyCannotAnswerForTheWholeRead)
{
    const struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a frame id TagLib does not take, before the album",
         tag(3, 0, text3("T!T2", "Title") + text3("TALB", "Album") + kPadding)},
        {"a frame claiming more than the tag holds, before the album",
         tag(3, 0,
             frame3("TIT2", QByteArray("\0Title")).replace(4, 4, bigEndian(500)) + text3("TALB", "Album"))},
        {"an empty frame before the album",
         tag(3, 0, frame3("TIT2", {}) + text3("TALB", "Album") + kPadding)},
        {"an ID3v2.2 tag",
         tag(2, 0, QByteArray("TAL") + bytesOf({'\0', '\0', '\x06'}) + '\0' + "Album" + kPadding)},
        {"no tag at the start", QByteArray(16, '\0') + tag(3, 0, text3("TALB", "Album") + kPadding)},
        {"no frame of the row", tag(3, 0, text3("TIT2", "Title") + kPadding)},
        {"a tag cut short", tag(3, 0, text3("TALB", "Album") + kPadding).left(20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Id3StagedFrames::Read read = [&c](qint64 pos, qint64 size) { return c.bytes.mid(pos, size); };
        EXPECT_FALSE(Id3StagedFrames::read(read, {FieldAlbum}));
    }
}

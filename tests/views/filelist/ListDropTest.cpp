// Drops on the file list by synthetic drag events, the reordering of dropped rows, and what the
// list's own drags carry out.
#include "ListGestureFixture.h"

#include "platform/memory/SmartBuffer.h"
#include "views/filelist/ListDrop.h"
#include "QueueIdle.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUrl>

#include <cstring>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {

// Returns new mime data owned by the caller; drop() takes it over.
QMimeData *textData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

// Each path becomes a local file URL, in the given order.
QMimeData *fileData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// An 8×6 filled image encoded as PNG in memory, used both as a picture file's content and as the
// expected stored bytes.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The first attached picture of an MP3 file, read by TagLib itself.
QByteArray pictureOnDisk(const QString &path, QString *mime)
{
    // encodeName turns the path into the local 8-bit encoding that TagLib's file name needs.
    TagLib::MPEG::File mp3(QFile::encodeName(path).constData());
    TagLib::ID3v2::Tag *tag = mp3.ID3v2Tag();
    // Returns empty bytes and leaves mime untouched when there is no ID3v2 tag or no APIC frame.
    if (!tag || tag->frameList("APIC").isEmpty())
        return {};
    auto *frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(tag->frameList("APIC").front());
    if (!frame)
        return {};
    *mime = QString::fromStdString(frame->mimeType().to8Bit(true));
    // The frame's picture bytes are copied into the returned array.
    return QByteArray(frame->picture().data(), int(frame->picture().size()));
}

} // namespace

TEST_F(ListGestureTest, DropActionsByTargetAndKeys)
{
    listFive();
    // Row 3 becomes read-only, so every drop onto it must be refused.
    file(3)->SetFlags(CMediaFile::FlagReadOnly); // unavailable for edits
    const QString picture = m_dir.write(QStringLiteral("cover.png"), pngBytes());
    struct Case {
        const char *name;
        std::function<QMimeData *()> data;
        int row;
        int column;
        Qt::KeyboardModifiers keys;
        Qt::DropAction expected;
    };
    // The cases hold factories rather than data because drop() deletes what it gets, so each case
    // needs fresh mime data.
    const auto text = [] { return textData(QStringLiteral("x")); };
    const Case cases[] = {
        {"text on a writable cell without keys", text, 1, kTitleColumn, {}, Qt::IgnoreAction},
        {"text on a writable cell with ctrl", text, 1, kTitleColumn, Qt::ControlModifier, Qt::MoveAction},
        {"text on a writable cell with alt", text, 1, kTitleColumn, Qt::AltModifier, Qt::CopyAction},
        {"text on a read-only column with ctrl", text, 1, kLengthColumn, Qt::ControlModifier,
         Qt::IgnoreAction},
        {"text on a read-only column with alt", text, 1, kLengthColumn, Qt::AltModifier, Qt::IgnoreAction},
        {"text on an unavailable file with ctrl", text, 3, kTitleColumn, Qt::ControlModifier,
         Qt::IgnoreAction},
        {"text on an unavailable file with alt", text, 3, kTitleColumn, Qt::AltModifier, Qt::IgnoreAction},
        {"listed files are linked",
         [&] { return fileData({m_dir.path(QStringLiteral("a.mp3"))}); },
         0,
         kTitleColumn,
         {},
         Qt::LinkAction},
        {"a picture file on a file",
         [&] { return fileData({picture}); },
         1,
         kTitleColumn,
         {},
         Qt::CopyAction},
        {"a picture on an unavailable file",
         [&] { return fileData({picture}); },
         3,
         kTitleColumn,
         {},
         Qt::IgnoreAction},
        {"a file that is no media file",
         [&] { return fileData({m_dir.write(QStringLiteral("x.txt"), "x")}); },
         1,
         kTitleColumn,
         {},
         Qt::IgnoreAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The title is taken before the drop so a refused case can prove it changed nothing.
        const QString before = file(c.row)->GetField(FieldTitle);
        EXPECT_EQ(drop(c.data(), cell(c.row, c.column).center(), c.keys), c.expected);
        // Only refused drops are checked here; the accepted text drops are checked by row 1's
        // title after the loop.
        if (c.expected == Qt::IgnoreAction) {
            EXPECT_EQ(file(c.row)->GetField(FieldTitle), before);
        }
    }
    // A written title shows that the accepted text drops took effect.
    EXPECT_EQ(file(1)->GetField(FieldTitle), QStringLiteral("x"));
    // Files from a file manager that cannot link are copied into the list, never moved.
    EXPECT_EQ(drop(fileData({m_dir.path(QStringLiteral("b.mp3"))}), cell(1, 2).center(), {},
                   Qt::CopyAction | Qt::MoveAction),
              Qt::CopyAction);
}

TEST_F(ListGestureTest, DroppedFilesAreInsertedAndListedRowsMoved)
{
    struct Case {
        const char *name;
        QStringList dropped;
        int position; // -1: below the last row
        QStringList expected;
    };
    // Each case drops the named files on a row's file name cell; position -1 drops below the last
    // row. For example, "a new file between listed ones" drops e, new and a on row 2 (c.mp3): a
    // and e leave their places and, with new, come before c in the dropped order, giving b, e,
    // new, a, c, d.
    const Case cases[] = {
        {"C to the top", {"c.mp3"}, 0, {"c.mp3", "a.mp3", "b.mp3", "d.mp3", "e.mp3"}},
        {"C to the end", {"c.mp3"}, -1, {"a.mp3", "b.mp3", "d.mp3", "e.mp3", "c.mp3"}},
        {"C onto itself", {"c.mp3"}, 2, {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}},
        {"two listed rows keep the dropped order",
         {"d.mp3", "b.mp3"},
         1,
         {"a.mp3", "d.mp3", "b.mp3", "c.mp3", "e.mp3"}},
        {"rows onto the first of them", {"c.mp3", "d.mp3"}, 2, {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}},
        {"a new file between listed ones",
         {"e.mp3", "new.mp3", "a.mp3"},
         2,
         {"b.mp3", "e.mp3", "new.mp3", "a.mp3", "c.mp3", "d.mp3"}},
        {"a folder's files go to the end",
         {"sub"},
         0,
         {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "g.mp3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the five listed files, so earlier moves do not carry over.
        list().ClearList();
        listFive();
        // new.mp3 sits outside the listed folder and g.mp3 in its subfolder sub, so neither is
        // listed at first.
        writeFile(QStringLiteral("other/new.mp3"), 7);
        writeFile(QStringLiteral("sub/g.mp3"), 8);
        ASSERT_EQ(listedNames(), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
        QStringList paths;
        // new.mp3 is looked up under other/, every other name in the test folder itself.
        for (const QString &name : c.dropped)
            paths.append(
                m_dir.path(name == QLatin1String("new.mp3") ? QStringLiteral("other/new.mp3") : name));
        const int count = list().fileModel().rowCount();
        // 30 pixels below the last row's bottom at the same x is empty space under the list.
        const QPoint at = c.position < 0
                              ? QPoint(cell(count - 1, 2).center().x(), cell(count - 1, 2).bottom() + 30)
                              : cell(c.position, 2).center();
        // Every one of these drops, new files and folders included, is expected to be accepted as
        // a link.
        EXPECT_EQ(drop(fileData(paths), at), Qt::LinkAction);
        // The order is checked only once the action queue is idle.
        ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
        EXPECT_EQ(listedNames(), c.expected);
        // The dropped media files are selected where they now stand.
        if (c.dropped.first() != QLatin1String("sub")) {
            std::vector<int> rows;
            for (const QString &name : c.dropped)
                rows.push_back(rowOfName(name));
            // Sorted because selectedRows() lists rows in ascending order.
            std::sort(rows.begin(), rows.end());
            EXPECT_EQ(selectedRows(), rows);
        }
    }
}

TEST_F(ListGestureTest, DroppedTextIsAnExpressionForEachFile)
{
    listFive();
    // Rows 1 and 2 are selected and the drop lands on row 2, inside the selection, so both files
    // get the expression.
    selectRows({1, 2});
    ASSERT_EQ(drop(textData(QStringLiteral("<artist> - live\r\n")), cell(2, kTitleColumn).center(),
                   Qt::ControlModifier),
              Qt::MoveAction);
    // Each file evaluates the expression with its own artist, and the trailing CRLF of the dropped
    // text does not reach the title.
    EXPECT_EQ(file(1)->GetField(FieldTitle), QStringLiteral("Artist 1 - live"));
    EXPECT_EQ(file(2)->GetField(FieldTitle), QStringLiteral("Artist 2 - live"));
    // Unselected rows keep the titles writeFile gave them.
    EXPECT_EQ(file(0)->GetField(FieldTitle), QStringLiteral("Title 0"));
    EXPECT_EQ(file(3)->GetField(FieldTitle), QStringLiteral("Title 3"));

    // On a row outside the selection only that row's file is written, and it becomes the selection.
    ASSERT_EQ(drop(textData(QStringLiteral("<artist>!")), cell(4, kTitleColumn).center(), Qt::AltModifier),
              Qt::CopyAction);
    EXPECT_EQ(file(4)->GetField(FieldTitle), QStringLiteral("Artist 4!"));
    EXPECT_EQ(file(1)->GetField(FieldTitle), QStringLiteral("Artist 1 - live"));
    EXPECT_EQ(selectedRows(), std::vector<int>{4});
}

TEST_F(ListGestureTest, ADroppedPictureIsAttachedToTheSelectedFiles)
{
    listFive();
    const QByteArray png = pngBytes();
    const QString picture = m_dir.write(QStringLiteral("cover.png"), png);
    selectRows({0, 1, 2});
    // The drop lands on row 1, inside the selection, so all three selected files get the picture.
    ASSERT_EQ(drop(fileData({picture}), cell(1, kTitleColumn).center()), Qt::CopyAction);
    // The picture is read on a worker, then given to the files (which held one already).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll waits up to one second for the queue and then checks that row 2 holds a
            // picture of the PNG's size; qWaitFor retries for up to ten seconds.
            return waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(1)) &&
                   file(2)->GetPicture().size() == uint32_t(png.size());
        },
        10000));
    // Pictures are set by the action queue.
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
    // The pictures are saved to disk so TagLib can read them back.
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(file(row)->SaveChanges(true));
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) {
        SCOPED_TRACE(name);
        QString mime;
        EXPECT_EQ(pictureOnDisk(m_dir.path(QLatin1String(name)), &mime), png);
        EXPECT_EQ(mime, QStringLiteral("image/png"));
    }
    QString mime;
    // d.mp3 was not selected, so it must not hold the dropped picture.
    EXPECT_NE(pictureOnDisk(m_dir.path(QStringLiteral("d.mp3")), &mime), png);

    // Image data carried by the drag itself is stored as PNG too.
    auto *data = new QMimeData;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    ASSERT_EQ(drop(data, cell(4, kTitleColumn).center()), Qt::CopyAction);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const CSmartBuffer picture = file(4)->GetPicture();
            return waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(1)) &&
                   picture.size() > 4 && std::memcmp(picture.data(), "\x89PNG", 4) == 0;
        },
        10000));
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
    ASSERT_TRUE(file(4)->SaveChanges(true));
    const QByteArray stored = pictureOnDisk(m_dir.path(QStringLiteral("e.mp3")), &mime);
    EXPECT_TRUE(stored.startsWith("\x89PNG"));
    // The stored PNG decodes to the red fill of the dragged image.
    EXPECT_EQ(QImage::fromData(stored).pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(ListGestureTest, AWebPictureWaitsForAFetcher)
{
    listFive();
    auto *data = new QMimeData;
    data->setUrls({QUrl(QStringLiteral("https://example.invalid/cover.jpg"))});
    // A remote picture URL is read as a picture drop even though its bytes are not at hand.
    const ListDrop::Incoming in = ListDrop::read(*data);
    EXPECT_EQ(in.kind, ListDrop::Kind::Picture);
    QString whyNot;
    // Without a fetcher no bytes come back, and whyNot is filled with a reason.
    EXPECT_TRUE(ListDrop::pictureBytes(in, &whyNot).isEmpty());
    EXPECT_FALSE(whyNot.isEmpty());
    const QByteArray png = pngBytes();
    // The fetcher returns the PNG only for the dropped URL's host; its atomic flag argument is not
    // used here.
    ListDrop::setPictureFetcher([&](const QUrl &url, const std::atomic<bool> &) -> std::optional<QByteArray> {
        return url.host() == QLatin1String("example.invalid") ? std::optional(png) : std::nullopt;
    });
    EXPECT_EQ(ListDrop::pictureBytes(in, &whyNot), png);
    // An empty fetcher is set again so later tests run without one.
    ListDrop::setPictureFetcher({});
    // This data never went through drop(), so the test deletes it itself.
    delete data;
}

TEST_F(ListGestureTest, APictureDraggedOutIsAJpegNamedAfterBandAndAlbum)
{
    listFive();
    file(0)->SetField(25, QStringLiteral("Band"));
    file(0)->SetField(FieldAlbum, QStringLiteral("Album"));
    QString whyNot;
    // pictureDragData returns new mime data owned by the caller, or null with a reason in whyNot.
    std::unique_ptr<QMimeData> data(list().pictureDragData(0, &whyNot));
    ASSERT_TRUE(data) << qPrintable(whyNot);
    ASSERT_EQ(data->urls().size(), 1);
    // The drag carries one URL, a local file written for the drag.
    const QString path = data->urls().first().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Band - Album.jpg"));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_FALSE(reader.read().isNull());
    EXPECT_TRUE(data->data(QStringLiteral("image/jpeg")).startsWith("\xFF\xD8\xFF"));
    // The folder is the user's own.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup |
                   QFile::WriteGroup | QFile::ExeGroup),
              QFile::Permissions());
    // The written file is removed so it does not outlive the test.
    QFile::remove(path);

    // Without band or album the title names it; a file without picture has no picture drag.
    file(1)->SetField(FieldAlbum, QString());
    file(1)->SetField(25, QString());
    // With both fields cleared the expected name is row 1's artist, "Artist 1", plus the .jpg
    // suffix.
    EXPECT_EQ(ListDrop::pictureFileName(file(1)), QStringLiteral("Artist 1.jpg"));
    // Clearing row 2's picture leaves it nothing to drag, so pictureDragData returns null.
    ASSERT_TRUE(file(2)->SetPicture(CSmartBuffer(), true));
    EXPECT_EQ(list().pictureDragData(2, &whyNot), nullptr);
}

TEST_F(ListGestureTest, AFileDragCarriesExactlyTheDraggedFiles)
{
    listFive();
    // Rows 1 and 3 are selected; the drag starts on row 3, inside the selection.
    selectRows({1, 3});
    std::unique_ptr<QMimeData> selected(list().fileDragData(3));
    ASSERT_TRUE(selected);
    // A drag from inside the selection carries every selected file in row order.
    EXPECT_EQ(selected->urls(), (QList<QUrl>{QUrl::fromLocalFile(m_dir.path(QStringLiteral("b.mp3"))),
                                             QUrl::fromLocalFile(m_dir.path(QStringLiteral("d.mp3")))}));
    // A drag from row 4, outside the selection, carries that row's file alone.
    std::unique_ptr<QMimeData> single(list().fileDragData(4));
    EXPECT_EQ(single->urls(), QList<QUrl>{QUrl::fromLocalFile(m_dir.path(QStringLiteral("e.mp3")))});
}

TEST(ListDrop, AMovedTextClearsItsSourceUnlessTheDropWroteIt)
{
    auto *a = reinterpret_cast<CMediaFile *>(0x10);
    auto *b = reinterpret_cast<CMediaFile *>(0x20);
    // The source is cleared when the drop wrote to other files, or to the same file in another
    // field.
    EXPECT_TRUE(ListDrop::shouldClearSource(a, FieldTitle, {b}, FieldTitle));
    EXPECT_TRUE(ListDrop::shouldClearSource(a, FieldTitle, {a}, FieldArtist));
    // Not cleared when the source file and field are among what the drop wrote, even with other
    // files beside it.
    EXPECT_FALSE(ListDrop::shouldClearSource(a, FieldTitle, {b, a}, FieldTitle));
    // A null source is never cleared.
    EXPECT_FALSE(ListDrop::shouldClearSource(nullptr, FieldTitle, {}, FieldTitle));
}

TEST_F(ListGestureTest, ALongDropIsListedInPartsInItsOrder)
{
    listFive();
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("new/n%1.mp3").arg(i);
        writeFile(name, 10 + i);
        paths.append(m_dir.path(name));
    }
    // The list of six dropped paths holds e.mp3, already listed, third.
    paths.insert(2, m_dir.path(QStringLiteral("e.mp3"))); // a listed row among them
    // Parts of two files each, so the six paths arrive in three parts.
    list().setDropPart(2);
    // The drop goes in at row 1, before b.mp3.
    list().AddDroppedFiles(paths, 1);
    // The first part is listed at once, the rest in later turns of the event loop.
    EXPECT_EQ(listedNames(), (QStringList{"a.mp3", "n0.mp3", "n1.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
    // The last part lists the last new file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().fileModel().rowCount() == 10; }, 2000));
    // e.mp3 moves from the end into its dropped place, so the list grows from 5 to 10 rows, not
    // 11, and the dropped rows stay in dropped order.
    EXPECT_EQ(listedNames(), (QStringList{"a.mp3", "n0.mp3", "n1.mp3", "e.mp3", "n2.mp3", "n3.mp3", "n4.mp3",
                                          "b.mp3", "c.mp3", "d.mp3"}));
    // The six dropped files are selected, rows 1 to 6.
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // Emptying the list leaves the rest of a pending drop out.
    QStringList more;
    for (int i = 5; i < 10; ++i) {
        const QString name = QStringLiteral("new/n%1.mp3").arg(i);
        writeFile(name, 10 + i);
        more.append(m_dir.path(name));
    }
    // Five new files dropped at the top: with parts of two, only two are listed at once, so 10 + 2
    // gives 12 rows.
    list().AddDroppedFiles(more, 0);
    ASSERT_EQ(list().fileModel().rowCount(), 12) << "only the first part is listed at once";
    ASSERT_TRUE(list().ClearList());
    // A short wait gives any pending part its chance to run; none may refill the emptied list.
    QTest::qWait(20);
    EXPECT_EQ(list().fileModel().rowCount(), 0);
}

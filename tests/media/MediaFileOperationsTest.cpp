/*
 * Drives CMediaFile's disk operations end to end on copies of fixture files in temporary folders:
 * saving tags, storing pictures, moving, renaming and copying, deleting to the trash, clearing
 * read-only and web lookups. Each test builds an Upstairs, and a RunningQueue when a call should
 * go through the queue, opens a file with openRead and calls the operation with a boolean the
 * tests pass as false for the queued route. Queued calls are followed by an assertion on q->idle()
 * before any result is read. Results are checked on disk with independent TagLib readers, beside
 * the object's flags, row states and the messages up.errors collected. Settings, environment and
 * platform::shellTestSeam fields are changed only for one test or case and put back afterwards.
 */
#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaSettings.h"
#include "media/StringTable.h"
#include "media/WebLookups.h"
#include "platform/files/Shell.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets a setting for one test and puts the old value back.
struct SettingScope {
    // Holds the live setting by reference, so the test writes straight into it; m_old is
    // initialised before the body stores the new value, so it keeps the value from before the
    // test.
    SettingScope(bool &setting, bool value)
        : m_setting(setting)
        , m_old(setting)
    {
        setting = value;
    }
    // Runs on every way out of the scope, including an ASSERT that returns early from the test
    // body, so a failing case never leaks its setting into the next one.
    ~SettingScope() { m_setting = m_old; }
    bool &m_setting;
    bool m_old;
};

// The immutable attribute refuses writes to everyone, root included: a read-only file that the
// tests (which may run as root) cannot write either. False where the file system or the
// process's rights do not allow it.
bool setImmutable(const QString &path, bool on)
{
    // A file that cannot be opened reports false, as any failure of the two ioctls below does, and
    // callers then treat the attribute as unavailable.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int attributes = 0;
    // Reads the current attribute bits first, so only the immutable bit changes and every other
    // attribute is written back as it was.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0;
    if (done) {
        // Setting ORs FS_IMMUTABLE_FL into the read bits; clearing ANDs with its complement,
        // leaving the rest untouched.
        attributes = on ? (attributes | FS_IMMUTABLE_FL) : (attributes & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0;
    }
    ::close(fd);
    // The descriptor is closed on both paths before the outcome is returned.
    return done;
}

// Makes a file unwritable for this process: immutable when running as root (permissions do
// not stop root), else without write permission. Undone when the guard ends.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path)
        : m_path(path)
    {
        // The effective user picks the mechanism: root passes permission checks, so a 0444 mode
        // would not stop it, and only the immutable attribute refuses its writes. m_immutable
        // records which mechanism was used, so undo reverses the same one.
        if (::geteuid() == 0)
            m_immutable = m_done = setImmutable(path, true);
        else
            m_done = ::chmod(QFile::encodeName(path).constData(), 0444) == 0;
    }
    ~ReadOnlyFile() { undo(); }
    bool done() const { return m_done; }
    // Reverses only what the constructor achieved, then clears m_done, so an explicit undo
    // followed by the destructor does nothing the second time.
    void undo()
    {
        if (m_done && m_immutable)
            setImmutable(m_path, false);
        else if (m_done)
            ::chmod(QFile::encodeName(m_path).constData(), 0644);
        m_done = false;
    }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_done = false;
};

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields marker bytes instead of an empty array, so a comparison
    // with real content fails instead of matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Encodes a 4 by 4 red image as PNG in memory. Tests call it more than once and compare one call's
// bytes with bytes stored from another, which relies on the same image always encoding to the same
// bytes.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The MIME type and bytes of the first ID3v2 picture, read by TagLib's own MPEG classes.
std::pair<QString, QByteArray> id3PictureOnDisk(const QString &path)
{
    // Opened with TagLib directly, not through CMediaFile, so the check sees what is on disk and
    // not the object's cached state. An invalid MPEG file, a missing ID3v2 tag or no APIC frame
    // each give an empty pair.
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || !file.ID3v2Tag())
        return {};
    const auto &frames = file.ID3v2Tag()->frameListMap()["APIC"];
    if (frames.isEmpty())
        return {};
    // Only the first attached picture frame is read; any further ones are ignored.
    const auto *apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frames.front());
    return {QString::fromStdString(apic->mimeType().to8Bit()),
            QByteArray(apic->picture().data(), int(apic->picture().size()))};
}

QString propertyOnDisk(const QString &path, const char *key)
{
    // TagLib's generic FileRef and property map let one helper read MP3, FLAC and APE alike. An
    // unreadable file gives a marker text, a missing key an empty string, and a multi-valued key
    // only its first value.
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull())
        return QStringLiteral("<unreadable>");
    const TagLib::PropertyMap properties = ref.file()->properties();
    return properties.contains(key) ? QString::fromStdWString(properties[key].front().toWString())
                                    : QString();
}

// A folder on another file system than the temporary folder, when the machine has one.
std::optional<QTemporaryDir> otherFileSystem(const QString &here)
{
    struct stat a {
    }, b{};
    // Compares the device numbers of /dev/shm and the test folder. Equal devices mean one file
    // system, so there is nothing to cross and std::nullopt is returned, as it is when /dev/shm
    // cannot be stat'ed.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(here).constData(), &a) != 0 ||
        a.st_dev == b.st_dev)
        return std::nullopt;
    // Built in place inside the optional; the folder and its contents go when the optional is
    // destroyed at the end of the case.
    std::optional<QTemporaryDir> dir(std::in_place, QStringLiteral("/dev/shm/plintor-test-XXXXXX"));
    if (!dir->isValid())
        return std::nullopt;
    return dir;
}

} // namespace

// --- saving

TEST(Save, WritesOnlyWhatChanged)
{
    // The player holds the file during the save, so the suspend and resume counts below show
    // whether the save touched a file in use.
    Upstairs up;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    file->AddHolder(CMediaFile::HolderPlayer);
    const QByteArray before = readBytes(path);

    // Besides leaving every byte alone, a save with nothing to write must not suspend the player.
    EXPECT_TRUE(file->SaveChanges(true)); // nothing changed: the file is not touched
    EXPECT_EQ(up.player.suspends(), 0);
    EXPECT_EQ(readBytes(path), before);

    // The comment row is switched off in the views before its edit: the edit is kept on the object
    // but left out of the save, while title and composer are written.
    up.views.disableRow(FieldComment);
    file->SetField(FieldComment, QStringLiteral("Switched-off row"));
    file->SetField(FieldTitle, QStringLiteral("New title"));
    // Row 27 is read back below under TagLib's COMPOSER key.
    file->SetField(27, QStringLiteral("New composer"));
    EXPECT_TRUE(file->SaveChanges(true));

    // One write means exactly one suspend and one matching resume of the player.
    EXPECT_EQ(up.player.suspends(), 1);
    EXPECT_EQ(up.player.resumes(), 1);
    EXPECT_EQ(titleOnDisk(path), "New title");
    EXPECT_EQ(propertyOnDisk(path, "COMPOSER"), "New composer");
    EXPECT_EQ(propertyOnDisk(path, "COMMENT"), "Tagged comment");
    // Only the low five bits of the row state are compared with the state constants; any higher
    // bits are masked off.
    EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateSaved);
    EXPECT_EQ(file->GetRowState(FieldComment) & 0x1F, CMediaFile::StateChanged); // still to be saved
    // Edited and set back to what the file holds, the switched-off row leaves nothing to write:
    // the title and the composer went with the save.
    ASSERT_TRUE(file->SetField(FieldComment, QStringLiteral("Edited again")));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    ASSERT_TRUE(file->SetField(FieldComment, QStringLiteral("Tagged comment")));
    // FlagModified clears once no row differs from the file any more, while FlagSaved stays from
    // the write made above.
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaved));
    // The change filter was told about the file's folder, spelled with a trailing slash, and none
    // of the suppressions it was given is still in force.
    EXPECT_EQ(up.filter.paths(), QStringList{dir.path() + "/"});
    EXPECT_EQ(up.filter.stillSuppressed(), 0);
    // The holder added at the start is taken off again before the file is forgotten.
    file->RemoveHolder(CMediaFile::HolderPlayer);
    forget(file);
}

namespace {

// Breaks the file so that no one, root included, can save it; returns the mend, or nothing
// when this machine cannot break it that way.
using BreakFile = std::function<void()> (*)(const QString &path);

std::function<void()> makeReadOnly(const QString &path)
{
    // The guard lives in a shared_ptr captured by the returned mend, so the file stays read-only
    // after this function returns, until the mend runs or the last copy of it is destroyed. When
    // the guard could not be set, nullptr tells the test to skip.
    auto guard = std::make_shared<ReadOnlyFile>(path);
    if (!guard->done())
        return nullptr;
    return [guard] { guard->undo(); };
}

// The file's name is taken by a folder, the file itself set aside.
std::function<void()> takeTheName(const QString &path)
{
    const QString aside = path + ".aside";
    // Moving the file aside first frees its name, so a folder can be made under it; nullptr is
    // returned if either step fails.
    if (!QFile::rename(path, aside) || !QDir().mkdir(path))
        return nullptr;
    // The mend removes the folder before the rename back, since the rename needs the name free.
    return [path, aside] {
        QDir().rmdir(path);
        QFile::rename(aside, path);
    };
}

// One parameter row: a name that becomes the instance's suffix and printed label, whether the save
// goes through the queue, and the function that breaks the file.
struct SaveFailureCase {
    const char *name;
    bool queued;
    BreakFile breakIt;
};

// Carries SaveFailureCase into each run; the fixture adds nothing else.
class SaveFailure : public testing::TestWithParam<SaveFailureCase> {};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SaveFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

TEST_P(SaveFailure, ReportsAndKeepsTheChangesForTheNextSave)
{
    const SaveFailureCase &c = GetParam();
    Upstairs up;
    // The queue is built only for queued cases; the optional leaves it unconstructed otherwise.
    std::optional<RunningQueue> q;
    if (c.queued)
        q.emplace();
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    // Two edits are pending before the file is broken: both must survive the failed save and reach
    // the disk once it is mended.
    file->SetField(FieldTitle, QStringLiteral("Wanted title"));
    file->SetField(27, QStringLiteral("Wanted composer"));
    const std::function<void()> mend = c.breakIt(path);
    if (!mend) {
        forget(file);
        GTEST_SKIP() << "this machine cannot break the file that way (as root, a read-only file needs "
                        "the immutable attribute)";
    }

    // Through the queue the returned value is not checked; the failure shows in flags and messages
    // once the queue has gone idle.
    const bool saved = file->SaveChanges(!c.queued);
    if (q) {
        ASSERT_TRUE(q->idle());
    }
    if (!c.queued) {
        EXPECT_FALSE(saved);
    }
    // Message 215 is expected once for the failed save; the count is checked again after the
    // successful retry, which adds none.
    EXPECT_EQ(up.errors.count(215), 1);
    // The message comes with the reason the save gave, naming the file.
    ASSERT_EQ(up.errors.details().size(), 1u);
    EXPECT_TRUE(up.errors.details().front().contains(QStringLiteral("tagged.mp3")))
        << qPrintable(up.errors.details().front());
    // After the failure the file is marked failed and still modified, never saved, and the title
    // row stays changed, which is what lets the next SaveChanges write it.
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaved));
    EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateChanged);

    // Undoes the breakage; the title check that follows shows the failed attempt wrote nothing.
    mend();
    EXPECT_EQ(titleOnDisk(path), "Tagged Title"); // the failed save wrote nothing
    EXPECT_TRUE(file->SaveChanges(!c.queued));
    if (q) {
        ASSERT_TRUE(q->idle());
    }
    EXPECT_EQ(titleOnDisk(path), "Wanted title");
    EXPECT_EQ(propertyOnDisk(path, "COMPOSER"), "Wanted composer"); // kept through the failed save
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified));
    EXPECT_EQ(up.errors.count(215), 1);
    forget(file);
}

// Four cases, each breakage run direct and queued. The lambda names each instance after its case,
// for example Save/SaveFailure.ReportsAndKeepsTheChangesForTheNextSave/ReadOnlyFileQueued.
INSTANTIATE_TEST_SUITE_P(Save, SaveFailure,
                         testing::Values(SaveFailureCase{"ReadOnlyFile", false, makeReadOnly},
                                         SaveFailureCase{"ReadOnlyFileQueued", true, makeReadOnly},
                                         SaveFailureCase{"NameTakenByAFolder", false, takeTheName},
                                         SaveFailureCase{"NameTakenByAFolderQueued", true, takeTheName}),
                         [](const testing::TestParamInfo<SaveFailureCase> &info) {
                             return std::string(info.param.name);
                         });

// A value the file's tag cannot keep never becomes a change that a save would show as written
// and then drop: an MP3's ID3v2.3 tag has no Mood, a file of a type no tag is written to keeps
// nothing but its lyrics (for the session), a Xiph comment or an APE tag has no key for an
// original release time. The reason names the file, the attribute and why. A row the tag has a
// key for is taken and saved.
TEST(Save, AValueTheTagCannotKeepIsRefusedWithItsReason)
{
    // One row: fixture to copy, the name it gets in the folder, the row to set, and the text the
    // refusal must contain.
    struct Case {
        const char *name;
        const char *fixture; // null: a file of no known type
        const char *as;
        int row;
        const char *reason; // null: the value is kept
    };
    const int originalReleaseTime = 36;
    // The last case is the control: a FLAC file accepts row 39, which the MP3 case refuses, so the
    // refusal depends on the tag type and not on the row alone.
    const Case cases[] = {
        {"mood in an MP3", "tagged.mp3", "song.mp3", 39, "ID3v2.3"},
        {"title of an unknown type", nullptr, "notes.xyz", FieldTitle, "XYZ files are not saved"},
        {"original release time in a FLAC", "tagged.flac", "song.flac", originalReleaseTime, "Xiph comment"},
        {"original release time in an APE", "tagged.ape", "song.ape", originalReleaseTime, "APE tag"},
        {"mood in a FLAC", "tagged.flac", "song.flac", 39, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        TempDir dir;
        // With no fixture, plain text is written under an unknown extension, so openRead meets a
        // file of no known type.
        const QString path = c.fixture
                                 ? dir.copyFixture(QString::fromLatin1(c.fixture), QString::fromLatin1(c.as))
                                 : dir.write(QString::fromLatin1(c.as), "no media file");
        const QByteArray before = readBytes(path);
        CMediaFile *file = openRead(path);
        // Asked before any edit: empty for a row the tag keeps, otherwise the full message that is
        // later reported.
        const QString why = file->FieldRefusal(c.row);
        if (!c.reason) {
            EXPECT_TRUE(why.isEmpty()) << qPrintable(why);
            EXPECT_TRUE(file->SetField(c.row, QStringLiteral("Happy")));
            EXPECT_TRUE(file->SaveChanges(true));
            // An accepted value reports nothing unkept, and it is read back after the save.
            EXPECT_TRUE(up.errors.unkept().empty());
            EXPECT_EQ(file->GetField(c.row), QStringLiteral("Happy"));
            continue;
        }
        // The refusal must name the file as it was copied, the row's display name from g_Fields
        // and the case's reason text.
        EXPECT_TRUE(why.contains(QLatin1String(c.as)) && why.contains(QLatin1String(g_Fields[c.row].Name)) &&
                    why.contains(QLatin1String(c.reason)))
            << qPrintable(why);
        // A refused value is never stored: SetField returns false and the row stays empty.
        EXPECT_FALSE(file->SetField(c.row, QStringLiteral("Happy")));
        EXPECT_TRUE(file->GetField(c.row).isEmpty());
        // Whichever path set it, the user is told: the media file reports the refusal upward.
        EXPECT_EQ(up.errors.unkept(), std::vector<QString>{why});
        // Nothing became a change, so the save succeeds with nothing to do, FlagSaved stays unset,
        // the bytes match those read before and no error message was raised.
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
        EXPECT_TRUE(file->SaveChanges(true)); // nothing to write
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaved));
        EXPECT_EQ(readBytes(path), before);
        EXPECT_TRUE(up.errors.ids().empty());
        // What the file keeps is still taken: an MP3's title, the lyrics of an unknown type.
        EXPECT_TRUE(file->FieldRefusal(c.fixture ? FieldTitle : FieldLyrics).isEmpty());
        forget(file);
    }
}

TEST(Save, StripTagRemovesEveryTag)
{
    Upstairs up;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    // Checks that the fixture carries a picture, so finding none after stripping shows the strip
    // removed it.
    ASSERT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    // A pending title edit is made first; after the strip the title is neither changed nor set, so
    // the edit is dropped, not written.
    file->SetField(FieldTitle, QStringLiteral("Soon gone"));
    EXPECT_TRUE(file->StripTag());
    EXPECT_EQ(titleOnDisk(path), "");
    EXPECT_TRUE(id3PictureOnDisk(path).second.isEmpty());
    EXPECT_FALSE(
        file->HasFlag(CMediaFile::FlagHasPicture | CMediaFile::FlagModified | CMediaFile::FlagHasLyrics));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaved));
    EXPECT_FALSE(file->IsFieldChanged(FieldTitle));
    EXPECT_EQ(file->GetField(FieldTitle), "");
    forget(file);
}

// --- pictures

TEST(Pictures, StoredWithTheTypeTheirBytesShow)
{
    Upstairs up;
    TempDir dir;
    // The PNG is made in memory and the JPEG read from a fixture, so each case's type has to be
    // found from real bytes.
    const QByteArray png = pngBytes();
    QFile coverFile(fixturePath("cover.jpg"));
    ASSERT_TRUE(coverFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = coverFile.readAll();
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *mime;
        bool queued;
    };
    const Case cases[] = {
        {"PNG", png, "image/png", false},
        {"JPEG", jpeg, "image/jpeg", false},
        {"PNG through the queue", png, "image/png", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RunningQueue> q;
        if (c.queued)
            q.emplace();
        // Each case copies tone.mp3 under its own case name, so the three cases never share a file
        // in the one TempDir.
        const QString path = dir.copyFixture("tone.mp3", QStringLiteral("%1.mp3").arg(c.name));
        CMediaFile *file = openRead(path);
        // A queued SetPicture also returns true; the picture flags are checked only after the
        // queue has gone idle.
        EXPECT_TRUE(file->SetPicture(bufferOf(c.bytes), !c.queued));
        if (q) {
            ASSERT_TRUE(q->idle());
        }
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
        EXPECT_TRUE(file->SaveChanges(true));
        // TagLib must find exactly the given bytes with the MIME type that matches them, so the
        // picture was stored without re-encoding.
        EXPECT_EQ(id3PictureOnDisk(path), std::make_pair(QString::fromLatin1(c.mime), c.bytes));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
        forget(file);
    }
}

TEST(Pictures, AFormatWithoutAPlaceForOneSaysSoAndNeverTakesOneSilently)
{
    struct Case {
        const char *fixture;
        bool holds;
        bool queued;
    };
    // The shn and mod fixtures have no place for a picture, while mka and mp3 do; shn runs direct
    // and queued so both ways of refusing are covered.
    const Case cases[] = {
        {"tone.shn", false, false}, {"tone.shn", false, true}, {"tone.mod", false, false},
        {"tone.mka", true, true},   {"tone.mp3", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.queued ? ", queued" : ""));
        Upstairs up;
        std::optional<RunningQueue> q;
        if (c.queued)
            q.emplace();
        TempDir dir;
        const QString path = dir.copyFixture(QLatin1String(c.fixture));
        const QByteArray before = readBytes(path);
        CMediaFile *file = openRead(path);
        // PictureRefusal is empty exactly when the format holds a picture; its text is printed if
        // this check fails.
        EXPECT_EQ(file->PictureRefusal().isEmpty(), c.holds) << qPrintable(file->PictureRefusal());
        const bool set = file->SetPicture(bufferOf(pngBytes()), !c.queued);
        if (q) {
            ASSERT_TRUE(q->idle());
        }
        if (c.holds) {
            EXPECT_TRUE(set);
            EXPECT_TRUE(file->SaveChanges(true));
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
            EXPECT_EQ(up.errors.count(215), 0);
            // A fresh read finds it in the file.
            forget(file);
            // Reopened so the picture comes from disk, not from the object that stored it.
            file = openRead(path);
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
            const CSmartBuffer read = file->GetPicture();
            // Compares the stored bytes with a fresh encoding of the same image.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(read.data()), qsizetype(read.size())),
                      pngBytes());
        } else {
            // Refused at once, or queued and then reported as a save that failed.
            EXPECT_EQ(set, c.queued);
            // Either way no picture is recorded, the failure shows as a failed save with message
            // 215 once, and the file's bytes are unchanged.
            EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed));
            EXPECT_EQ(up.errors.count(215), 1);
            EXPECT_TRUE(file->PictureRefusal().contains(QStringLiteral("cannot hold a picture")));
            EXPECT_EQ(readBytes(path), before);
        }
        forget(file);
    }
}

TEST(Pictures, EmptyPictureForAFileWithoutOneQueuesNothing)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    CMediaFile *file = openRead(dir.copyFixture("tone.mp3"));
    ASSERT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
    // Paused so anything queued would stay pending and show in PendingCodes.
    q.queue.SetPaused(true);
    // An empty buffer for a file with no picture is nothing to do: the call returns false, queues
    // no code and takes no queue hold on the file.
    EXPECT_FALSE(file->SetPicture(CSmartBuffer(), false));
    EXPECT_TRUE(q.queue.PendingCodes(file).empty());
    EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderQueue));
    // Unpaused again before the file is forgotten.
    q.queue.SetPaused(false);
    forget(file);
}

TEST(Pictures, AnEditRevertedAfterASetPictureLeavesThePictureToSave)
{
    Upstairs up;
    TempDir dir;
    const QString path = dir.copyFixture("tone.mp3");
    CMediaFile *file = openRead(path);
    // The picture is set directly and marks the file modified; a title edit and its revert must
    // not clear that mark, or the save below would leave the picture out.
    ASSERT_TRUE(file->SetPicture(bufferOf(pngBytes()), true));
    file->SetField(FieldTitle, QStringLiteral("Changed"));
    file->SetField(FieldTitle, QString()); // back to what the file holds
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_TRUE(file->SaveChanges(true));
    EXPECT_EQ(id3PictureOnDisk(path).first, "image/png");
    forget(file);
}

TEST(Pictures, CopyingATagNeverTakesTheTargetsPictureAway)
{
    // Opaque 32-bit mode codes passed to CopyFieldsTo; only the variable names tell the cases
    // apart.
    const uint32_t all = 0x616C6C, noReplace = 0x6E726570, nonEmpty = 0x6E656D70, album = 0x616C626D;
    struct Case {
        const char *name;
        const char *source;
        const char *target;
        uint32_t mode;
        const char *pictureFrom; // the fixture whose picture the target has afterwards; "" for none
    };
    // In every case the target ends with tagged.mp3's picture: it keeps its own when the source
    // has none, or receives the source's when it had none.
    const Case cases[] = {
        {"all, source without a picture", "tone.mp3", "tagged.mp3", all, "tagged.mp3"},
        {"non-empty, source without a picture", "tone.mp3", "tagged.mp3", nonEmpty, "tagged.mp3"},
        {"album, source without a picture", "tone.mp3", "tagged.mp3", album, "tagged.mp3"},
        {"no-replace, source without a picture", "tone.mp3", "tagged.mp3", noReplace, "tagged.mp3"},
        {"all, source with a picture", "tagged.mp3", "tone.mp3", all, "tagged.mp3"},
        {"album, source with a picture", "tagged.mp3", "tone.mp3", album, "tagged.mp3"},
        {"no-replace, target without a picture", "tagged.mp3", "tone.mp3", noReplace, "tagged.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        TempDir dir;
        CMediaFile *source = openRead(dir.copyFixture(c.source, "source.mp3"));
        const QString targetPath = dir.copyFixture(c.target, "target.mp3");
        CMediaFile *target = openRead(targetPath);
        // The expected bytes come from the untouched fixture, not from the target copy.
        const QByteArray expected = id3PictureOnDisk(fixturePath(c.pictureFrom)).second;

        EXPECT_TRUE(source->CopyFieldsTo(target, c.mode));
        EXPECT_TRUE(target->SaveChanges(true));
        EXPECT_EQ(id3PictureOnDisk(targetPath).second, expected);
        forget(source);
        forget(target);
    }
}

// --- moving, renaming and copying

TEST(MoveOrCopy, TakenNamesGetANumberAndNothingIsReplaced)
{
    struct Case {
        const char *name;
        const char *from;
        const char *to;
        QStringList taken;
        const char *landsAt;
        bool numbered;
        bool queued;
    };
    // Example: with b.mp3 and b.1.mp3 taken the file lands at b.2.mp3, the number going between
    // name and extension. A case-only change of the file's own name is no clash, but another file
    // differing only in case is.
    const Case cases[] = {
        {"free name in a new folder", "a.mp3", "sub/b.mp3", {}, "sub/b.mp3", false, false},
        {"name taken", "a.mp3", "sub/b.mp3", {"sub/b.mp3"}, "sub/b.1.mp3", true, false},
        {"name and numbered names taken", "a.mp3", "b.mp3", {"b.mp3", "b.1.mp3"}, "b.2.mp3", true, false},
        {"name taken by a file differing in case", "a.mp3", "A.mp3", {"A.mp3"}, "A.1.mp3", true, false},
        {"own name in another case", "a.mp3", "A.mp3", {}, "A.mp3", false, false},
        {"taken name, through the queue", "x/a.mp3", "y/a.mp3", {"y/a.mp3"}, "y/a.1.mp3", true, true},
        {"name in another case and its numbered name taken, queued",
         "a.mp3",
         "A.mp3",
         {"A.mp3", "A.1.mp3"},
         "A.2.mp3",
         true,
         true},
    };
    const QByteArray audio = readBytes(fixturePath("tagged.mp3"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        std::optional<RunningQueue> q;
        if (c.queued)
            q.emplace();
        TempDir dir;
        const QString source = dir.copyFixture("tagged.mp3", c.from);
        // Each taken name gets its own contents, so the later read shows none was overwritten.
        for (const QString &taken : c.taken)
            dir.write(taken, "other file " + taken.toUtf8());
        CMediaFile *file = openRead(source);

        EXPECT_TRUE(file->MoveOrCopy(dir.path(c.to), !c.queued));
        if (q) {
            ASSERT_TRUE(q->idle());
        }

        const QString landed = dir.path(c.landsAt);
        EXPECT_EQ(file->GetFilePath(), landed);
        EXPECT_EQ(readBytes(landed), audio);
        EXPECT_FALSE(QFile::exists(source));
        for (const QString &taken : c.taken) {
            EXPECT_EQ(dir.read(taken), "other file " + taken.toUtf8()) << qPrintable(taken);
        }
        // Message 146 is expected once when a number was added and never otherwise; message 147
        // never.
        EXPECT_EQ(up.errors.count(146), c.numbered ? 1 : 0);
        EXPECT_EQ(up.errors.count(147), 0);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagMoved));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagMoveFailed));
        // The registry is rekeyed: the file is found under its new path and nothing under the old
        // one.
        EXPECT_EQ(CMediaFileMap::instance().Find(landed), file);
        EXPECT_EQ(CMediaFileMap::instance().Find(source), nullptr);
        // The original file-name value keeps the full source path, the place a revert of the file
        // name goes back to.
        QString original;
        EXPECT_TRUE(file->GetOriginalValue(FieldFileName, original));
        EXPECT_EQ(original, source);
        EXPECT_EQ(file->GetPendingPath(), QString());
        EXPECT_EQ(up.filter.stillSuppressed(), 0);
        forget(file);
    }
}

TEST(MoveOrCopy, OwnPathIsNothingToDo)
{
    Upstairs up;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    // The path spelled with '/./' resolves to the file's own path, so the call succeeds without
    // raising a message, marking the file moved, changing the file-name row or telling the change
    // filter.
    EXPECT_TRUE(file->MoveOrCopy(dir.path() + "/./tagged.mp3", true));
    EXPECT_TRUE(up.errors.ids().empty());
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagMoved));
    EXPECT_FALSE(file->IsFieldChanged(FieldFileName));
    EXPECT_TRUE(up.filter.paths().isEmpty());
    forget(file);
}

TEST(MoveOrCopy, AcrossFileSystems)
{
    struct Case {
        const char *name;
        bool copySetting;
        bool sourceKept;
    };
    const Case cases[] = {
        {"copy to other drives on: copied, original kept", true, true},
        {"copy to other drives off: moved", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        // The copy-to-other-drives setting decides between a copy that keeps the original and a
        // move, restored after each case.
        SettingScope copying(MediaSettings::copyToOtherDrives(), c.copySetting);
        TempDir dir;
        std::optional<QTemporaryDir> other = otherFileSystem(dir.path());
        const bool simulated = !other;
        // Without a second file system the seam forces the cross-device route inside the temp
        // folder; it is reset right after the call, so later code renames normally.
        if (simulated)
            platform::shellTestSeam().forceCrossDevice = true; // no second file system here
        const QString source = dir.copyFixture("tagged.mp3");
        const QString target = (simulated ? dir.path() : other->path()) + "/far/away.mp3";
        CMediaFile *file = openRead(source);
        // An unsaved edit made before the move: the new file still has the old title, and the save
        // that follows must land in the new file while a kept source stays as it was.
        file->SetField(FieldTitle, QStringLiteral("Unsaved before the move"));

        EXPECT_TRUE(file->MoveOrCopy(target, true));
        platform::shellTestSeam().forceCrossDevice = false;

        EXPECT_EQ(file->GetFilePath(), target);
        EXPECT_EQ(QFile::exists(source), c.sourceKept);
        EXPECT_EQ(titleOnDisk(target), "Tagged Title");
        // The object now names the new file, and saves into it.
        EXPECT_TRUE(file->SaveChanges(true));
        EXPECT_EQ(titleOnDisk(target), "Unsaved before the move");
        if (c.sourceKept) {
            EXPECT_EQ(titleOnDisk(source), "Tagged Title");
        }
        EXPECT_TRUE(up.errors.ids().empty());
        forget(file);
    }
}

// Move To onto another file system copies the file. While the copy is made, the file's back-end
// stays free for the rest of the program (a pane reading the file's picture); what is written
// into the file meanwhile, by a save or by another program, is never lost: the file is copied
// again, and one that keeps being written stays where it was. A failed copy leaves the original.
TEST(MoveTo, ACopyOntoAnotherDiskLeavesTheFileFreeAndLosesNothingWrittenMeanwhile)
{
    // What happens to the file while each copy is made.
    enum class Meanwhile { Nothing, SaveOnce, OtherProgramOnce, SaveEveryTime, DiskFull };
    struct Case {
        const char *name;
        Meanwhile meanwhile;
        bool moved;
        const char *title; // where the file ends, as an independent reader finds it
    };
    // For SaveEveryTime the test expects a third copy and then no move: each save during a copy
    // makes the move copy again, and after the third the file stays where it was, holding the last
    // save.
    const Case cases[] = {
        {"nothing written", Meanwhile::Nothing, true, "Tagged Title"},
        {"saved while copied", Meanwhile::SaveOnce, true, "Saved While Copied 1"},
        {"another program wrote it while copied", Meanwhile::OtherProgramOnce, true, "Written Outside"},
        {"saved each time it was copied", Meanwhile::SaveEveryTime, false, "Saved While Copied 3"},
        {"the other disk is full", Meanwhile::DiskFull, false, "Tagged Title"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        TempDir dir;
        const QString source = dir.copyFixture("tagged.mp3");
        ASSERT_TRUE(QDir().mkpath(dir.path("far")));
        const QString target = dir.path("far/away.mp3");
        // Long ago, so that a write now shows in the file's time whatever the clock's grain.
        {
            QFile old(source);
            ASSERT_TRUE(old.open(QIODevice::ReadWrite));
            ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        }
        CMediaFile *file = openRead(source);

        // Counts the copies made; backEndFree turns false if any copy kept the file's back-end
        // from answering.
        int copies = 0;
        bool backEndFree = true;
        std::vector<std::thread> threads;
        // Handed to the seam as copyFlushed, so it runs once for every copy the move makes.
        const std::function<void()> whileCopied = [&] {
            ++copies;
            // Asked from another thread, as the window would: the answer must not wait for the copy.
            std::promise<void> answered;
            std::future<void> answer = answered.get_future();
            // GetPicture is asked from a fresh thread; if the copy held the back-end, the promise
            // would not be fulfilled within five seconds and backEndFree becomes false.
            threads.emplace_back([file, answered = std::move(answered)]() mutable {
                (void)file->GetPicture();
                answered.set_value();
            });
            backEndFree = backEndFree && answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            // SaveOnce saves during the first copy only, SaveEveryTime during each; copies is
            // captured by value, so each save writes its own number into the title.
            const bool save = c.meanwhile == Meanwhile::SaveEveryTime || (c.meanwhile == Meanwhile::SaveOnce && copies == 1);
            if (save) {
                std::promise<void> saved;
                std::future<void> done = saved.get_future();
                threads.emplace_back([file, copies, saved = std::move(saved)]() mutable {
                    file->SetField(FieldTitle, QStringLiteral("Saved While Copied %1").arg(copies));
                    EXPECT_TRUE(file->SaveChanges(true));
                    saved.set_value();
                });
                // Waits for the save, so the next step of the move sees the written file.
                done.wait_for(std::chrono::seconds(5));
            }
            // A write made with TagLib alone, bypassing CMediaFile, during the first copy only:
            // the move must notice it and copy again.
            if (c.meanwhile == Meanwhile::OtherProgramOnce && copies == 1) {
                TagLib::MPEG::File other(QFile::encodeName(source).constData());
                other.ID3v2Tag(true)->setTitle("Written Outside");
                EXPECT_TRUE(other.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone));
            }
        };
        platform::shellTestSeam().forceCrossDevice = true; // a copy, as onto another disk
        platform::shellTestSeam().copyFlushed = &whileCopied;
        // The case the test calls a full disk; -1 turns this off again after the move.
        if (c.meanwhile == Meanwhile::DiskFull)
            platform::shellTestSeam().failWriteAfter = 0;
        const platform::ShellResult result = file->MoveTo(target);
        platform::shellTestSeam().forceCrossDevice = false;
        platform::shellTestSeam().copyFlushed = nullptr;
        platform::shellTestSeam().failWriteAfter = -1;
        // The helper threads capture the raw file pointer, so each is joined before the file is
        // forgotten.
        for (std::thread &thread : threads)
            thread.join(); // each ends once the back-end is free

        EXPECT_TRUE(backEndFree) << "the file's back-end stayed locked while its copy was made";
        EXPECT_EQ(result.ok(), c.moved) << qPrintable(result.message);
        const QString endsAt = c.moved ? target : source;
        EXPECT_EQ(file->GetFilePath(), endsAt);
        EXPECT_TRUE(QFile::exists(endsAt));
        // Exactly one of source and target may exist when the move ends.
        EXPECT_FALSE(QFile::exists(c.moved ? source : target)) << "one file became two";
        EXPECT_EQ(titleOnDisk(endsAt), QLatin1String(c.title));
        // Hidden files are counted too, so a temporary copy left in the far folder would show.
        EXPECT_EQ(QDir(dir.path("far")).entryList(QDir::Files | QDir::Hidden).size(), c.moved ? 1 : 0)
            << "a copy was left behind";
        forget(file);
    }
}

TEST(MoveOrCopy, RemovesOnlyFoldersTheMoveEmptied)
{
    struct Case {
        const char *name;
        bool setting;
        const char *from;
        const char *to;
        QStringList alsoThere;
        QStringList gone;
        QStringList kept;
    };
    // Example: moving m/A/B/x.mp3 to m/C/x.mp3 removes B and then A, stopping at m, the folder
    // both paths share; m/C holds the moved file and stays.
    const Case cases[] = {
        {"emptied folders up to where the paths part",
         true,
         "m/A/B/x.mp3",
         "m/C/x.mp3",
         {},
         {"m/A/B", "m/A"},
         {"m", "m/C"}},
        {"a folder still holding a file", true, "m/A/x.mp3", "m/C/x.mp3", {"m/A/cover.jpg"}, {}, {"m/A"}},
        {"a parent still holding a folder",
         true,
         "m/A/B/x.mp3",
         "m/C/x.mp3",
         {"m/A/D/y.txt"},
         {"m/A/B"},
         {"m/A", "m/A/D"}},
        {"a move into a sub-folder", true, "m/A/x.mp3", "m/A/B/x.mp3", {}, {}, {"m/A", "m/A/B"}},
        {"setting off", false, "m/A/B/x.mp3", "m/C/x.mp3", {}, {}, {"m/A/B", "m/A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        SettingScope removing(MediaSettings::deleteEmptiedFolders(), c.setting);
        TempDir dir;
        // Other files are written first, so their folders exist before the move.
        for (const QString &other : c.alsoThere)
            dir.write(other, "x");
        CMediaFile *file = openRead(dir.copyFixture("tone.mp3", c.from));
        EXPECT_TRUE(file->MoveOrCopy(dir.path(c.to), true));
        EXPECT_TRUE(QFile::exists(dir.path(c.to)));
        for (const QString &folder : c.gone) {
            EXPECT_FALSE(QFileInfo::exists(dir.path(folder))) << qPrintable(folder);
        }
        for (const QString &folder : c.kept) {
            EXPECT_TRUE(QFileInfo(dir.path(folder)).isDir()) << qPrintable(folder);
        }
        for (const QString &other : c.alsoThere) {
            EXPECT_TRUE(dir.exists(other)) << qPrintable(other);
        }
        forget(file);
    }
}

TEST(MoveOrCopy, LinuxLengthLimits)
{
    const QString longTitle(251, QLatin1Char('n')); // with ".mp3": 255 bytes, the most a name may have
    // Twenty-one folders of 200 bytes plus a slash make 21 × 201 = 4221 bytes before the file
    // name, past Linux's 4096-byte path limit.
    const QString deep = QString(QStringLiteral("d").repeated(200) + QLatin1Char('/')).repeated(21);
    struct Case {
        const char *name;
        QString to;
        QStringList taken;
        bool moved;
        int tooLong;  // message 144
        int numbered; // message 146
        int cut;      // the new name said as cut to fit
    };
    const Case cases[] = {
        {"longest name", longTitle + ".mp3", {}, true, 0, 0, 0},
        {"name one byte too long", longTitle + "n.mp3", {}, false, 1, 0, 0},
        {"multi-byte name too long", QString(126, QChar(0xE9)) + ".mp3", {}, false, 1, 0, 0}, // 256 bytes
        {"path too long", deep + "x.mp3", {}, false, 1, 0, 0},
        // No number fits beside the longest name, and the name cut for one is free as it is: it is
        // said as cut, not as numbered, and nothing as too long.
        {"longest name taken: shortened beside it", longTitle + ".mp3", {longTitle + ".mp3"}, true, 0, 0, 1},
        // The shortened name taken too: it gets a number.
        {"longest name and its shortening taken",
         longTitle + ".mp3",
         {longTitle + ".mp3", longTitle.left(249) + ".mp3"},
         true,
         0,
         1,
         1},
        // No number fits beside an extension of 253 bytes: that alone is too long.
        {"taken, and no numbered name fits", "n." + QString(252, QLatin1Char('x')),
         {"n." + QString(252, QLatin1Char('x'))}, false, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        TempDir dir;
        for (const QString &taken : c.taken)
            dir.write(taken, "taken");
        const QString source = dir.copyFixture("tone.mp3");
        CMediaFile *file = openRead(source);
        // The return value, the source's presence and FlagMoveFailed must all agree with whether
        // the case expects a move.
        EXPECT_EQ(file->MoveOrCopy(dir.path(c.to), true), c.moved);
        EXPECT_EQ(QFile::exists(source), !c.moved);
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagMoveFailed), !c.moved);
        EXPECT_EQ(up.errors.count(144), c.tooLong);
        EXPECT_EQ(up.errors.count(146), c.numbered);
        EXPECT_EQ(up.errors.count(MediaServices::kNameCutMessage), c.cut);
        if (c.cut > 0) {
            const std::vector<QString> details = up.errors.details();
            // The new, cut file name must appear among the message details.
            EXPECT_NE(std::find(details.begin(), details.end(), QFileInfo(file->GetFilePath()).fileName()),
                      details.end())
                << "the cut name is said";
        }
        for (const QString &taken : c.taken) {
            EXPECT_EQ(dir.read(taken), "taken");
        }
        if (c.moved) {
            const QString name = QFileInfo(file->GetFilePath()).fileName();
            // Whatever name results fits kMaxNameBytes in UTF-8 and keeps its extension.
            EXPECT_LE(name.toUtf8().size(), platform::kMaxNameBytes);
            EXPECT_TRUE(name.endsWith(".mp3"));
            EXPECT_TRUE(QFile::exists(file->GetFilePath()));
        }
        forget(file);
    }
}

// A rename, move or undo the system refuses says the system's reason, as a failed save does, and
// no advice to check the expression's syntax above it: the expression was fine. Here the file went
// from a shell between its listing and the rename, or between a rename and its undo; a disk
// that refuses to be written takes the same path.
TEST(MoveOrCopy, ARefusedMoveSaysTheSystemsReason)
{
    enum class Step { Rename, Undo };
    struct Case {
        const char *name;
        Step step;
        const char *reason;
    };
    const Case cases[] = {{"rename", Step::Rename, "No such file or directory"},
                          {"undo of a rename", Step::Undo, "No such file or directory"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        TempDir dir;
        const QString source = dir.copyFixture("tone.mp3", "Old.mp3");
        CMediaFile *file = openRead(source);
        // For the undo case a rename is made first, so there is something to undo.
        if (c.step == Step::Undo) {
            ASSERT_TRUE(file->MoveOrCopy(dir.path("New.mp3"), true));
        }
        // Removing the file behind the object's back, as a shell would, makes the next move or
        // revert meet a missing file.
        ASSERT_TRUE(QFile::remove(file->GetFilePath()));
        const bool moved = c.step == Step::Rename ? file->MoveOrCopy(dir.path("Other.mp3"), true)
                                                  : file->RevertField(FieldFileName);
        EXPECT_FALSE(moved);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagMoveFailed));
        const std::vector<int> ids = up.errors.ids();
        ASSERT_FALSE(ids.empty());
        // Strings::text gives the text of the last message id; it must be a 'Failed to' message
        // with no syntax advice.
        const QString said = Strings::text(ids.back());
        EXPECT_TRUE(said.startsWith(QStringLiteral("Failed to"))) << qPrintable(said);
        EXPECT_FALSE(said.contains(QStringLiteral("syntax"))) << qPrintable(said);
        const std::vector<QString> details = up.errors.details();
        const QString detail = details.empty() ? QString() : details.back();
        EXPECT_TRUE(detail.contains(QLatin1String(c.reason))) << qPrintable(detail);
        // The detail names the path the system refused: Old.mp3 for the rename, New.mp3 for the
        // undo, which starts from the renamed file.
        EXPECT_TRUE(
            detail.contains(c.step == Step::Rename ? QStringLiteral("Old.mp3") : QStringLiteral("New.mp3")))
            << qPrintable(detail);
        forget(file);
    }
}

TEST(MoveOrCopy, EditingTheFileNameMovesTheFileAndRevertMovesItBack)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    const QString original = dir.copyFixture("tagged.mp3", "Old Name.mp3");
    CMediaFile *file = openRead(original);

    // The edited name is trimmed and its unusable characters replaced, keeping the extension: '
    // New: Name?/x  ' becomes 'New; Name¿-x.mp3', with ':' to ';', '?' to '¿' and '/' to '-'.
    EXPECT_TRUE(file->EditField(FieldFileName, QStringLiteral("  New: Name?/x  ")));
    ASSERT_TRUE(q.idle());
    const QString renamed = dir.path(QStringLiteral("New; Name\u00BF-x.mp3"));
    EXPECT_EQ(file->GetFilePath(), renamed);
    EXPECT_TRUE(QFile::exists(renamed));
    // StateChanged is tested as a bit here, so other bits in the row state do not matter.
    EXPECT_TRUE(file->GetRowState(FieldFileName) & CMediaFile::StateChanged);
    // A rename within the same folder leaves FlagMovedOut unset; the move into another folder
    // below sets it.
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagMovedOut));

    EXPECT_TRUE(file->RevertField(FieldFileName));
    ASSERT_TRUE(q.idle());
    EXPECT_EQ(file->GetFilePath(), original);
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_FALSE(file->GetRowState(FieldFileName) & CMediaFile::StateChanged);

    EXPECT_FALSE(file->PolishField(FieldFileName)); // the polished name arrives with the move
    ASSERT_TRUE(q.idle());
    // The path afterwards is still Old Name.mp3.
    EXPECT_EQ(file->GetFilePath(), dir.path("Old Name.mp3"));

    // Two moves asked for in a row end where the second one points.
    q.queue.SetPaused(true);
    EXPECT_TRUE(file->MoveOrCopy(dir.path("one/a.mp3"), false));
    EXPECT_TRUE(file->MoveOrCopy(dir.path("two/a.mp3"), false));
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    EXPECT_EQ(file->GetFilePath(), dir.path("two/a.mp3"));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagMovedOut));
    EXPECT_FALSE(QFile::exists(dir.path("one/a.mp3")));
    EXPECT_TRUE(up.errors.ids().empty());
    forget(file);
}

// --- deleting

namespace {

// Points XDG_DATA_HOME at a test folder, so the trash is made below it in the freedesktop layout
// of Trash/files and Trash/info, and puts the variable back afterwards.
struct TrashHome {
    explicit TrashHome(const QString &dataHome)
        : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    }
    ~TrashHome()
    {
        // qgetenv gives a null array for an unset variable, so a null saved value unsets it again
        // instead of setting it empty.
        if (m_saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_saved);
    }
    QByteArray m_saved;
};

} // namespace

TEST(DeleteFile, GoesToTheTrash)
{
    Upstairs up;
    TempDir dir;
    TrashHome home(dir.path("data"));
    const QString path = dir.copyFixture("tagged.mp3", "music/a.mp3");
    CMediaFile *file = openRead(path);
    // The list is the only holder added; once the delete lets go of it the object is destroyed,
    // and the pointer below is only checked with IsValidPointer, never used.
    file->AddHolder(CMediaFile::HolderList);

    EXPECT_TRUE(file->DeleteFile());

    EXPECT_FALSE(QFile::exists(path));
    // The trashed file keeps its bytes and name under Trash/files, with a matching .trashinfo
    // record under Trash/info.
    EXPECT_EQ(readBytes(dir.path("data/Trash/files/a.mp3")), readBytes(fixturePath("tagged.mp3")));
    EXPECT_TRUE(dir.exists("data/Trash/info/a.mp3.trashinfo"));
    EXPECT_EQ(up.views.detachedCount(), 1);
    EXPECT_EQ(CMediaFileMap::instance().Find(path), nullptr);
    EXPECT_FALSE(CMediaFile::IsValidPointer(file)); // nobody held it any more
    EXPECT_TRUE(up.errors.ids().empty());
}

TEST(DeleteFile, ATrashFailureKeepsTheFile)
{
    Upstairs up;
    TempDir dir;
    dir.write("plain-file", "x");
    // A path below a plain file can never become a folder, so no trash can be made and the delete
    // has to fail.
    TrashHome home(dir.path("plain-file/data")); // no trash can be made below a file
    const QString path = dir.copyFixture("tagged.mp3", "music/a.mp3");
    CMediaFile *file = openRead(path);
    file->AddHolder(CMediaFile::HolderList | CMediaFile::HolderPlayer);

    EXPECT_FALSE(file->DeleteFile());

    EXPECT_EQ(readBytes(path), readBytes(fixturePath("tagged.mp3")));
    // Message 216 is expected once, and the file stays on disk, registered and attached to its
    // views.
    EXPECT_EQ(up.errors.count(216), 1);
    EXPECT_TRUE(CMediaFile::IsValidPointer(file));
    EXPECT_EQ(CMediaFileMap::instance().Find(path), file);
    EXPECT_EQ(up.views.detachedCount(), 0);
    // The player was suspended for the attempt and resumed after it.
    EXPECT_EQ(up.player.suspends(), 1);
    EXPECT_EQ(up.player.resumes(), 1); // playback goes on
    file->RemoveHolder(CMediaFile::HolderList | CMediaFile::HolderPlayer);
    forget(file);
}

// --- read-only files

TEST(ReadOnly, UnsetReadOnly)
{
    Upstairs up;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    // Made read-only before openRead, so the object sees the attribute when it reads the file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    CMediaFile *file = openRead(path);
    ASSERT_TRUE(file->HasFlag(CMediaFile::FlagReadOnly));
    EXPECT_FALSE(file->SetField(FieldTitle, QStringLiteral("Refused")));

    EXPECT_TRUE(file->UnsetReadOnly());
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagReadOnly));
    EXPECT_EQ(platform::isReadOnly(path), std::optional<bool>(false));
    // The attributes field shows four dashes once read-only is cleared.
    EXPECT_EQ(file->GetField(FieldFileAttributes), "----");
    EXPECT_TRUE(file->SetField(FieldTitle, QStringLiteral("Allowed")));
    EXPECT_TRUE(file->SaveChanges(true));
    EXPECT_EQ(titleOnDisk(path), "Allowed");
    EXPECT_FALSE(file->UnsetReadOnly()); // not read-only any more
    forget(file);

    // A file the system will not let anyone write stays read-only, with message 214.
    const QString locked = dir.copyFixture("tagged.mp3", "locked.mp3");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    // The guard's destructor clears the immutable attribute at the end of the test; the 0444 mode
    // set above remains.
    ReadOnlyFile guard(locked);
    // Only root with the immutable attribute yields a file no one can write; as any other user the
    // guard merely chmods, so the rest is skipped.
    if (::geteuid() != 0 || !guard.done())
        GTEST_SKIP() << "the unwritable case needs the immutable attribute";
    CMediaFile *stuck = openRead(locked);
    EXPECT_FALSE(stuck->UnsetReadOnly());
    EXPECT_TRUE(stuck->HasFlag(CMediaFile::FlagReadOnly));
    EXPECT_EQ(up.errors.count(214), 1);
    forget(stuck);
}

// --- web lookups and CD tracks

namespace {

// Registers itself as the web finder and the expression evaluator for its lifetime and unregisters
// in the destructor, so it must outlive every call that reaches either.
class FakeFinders final : public WebFinder::Finders, public OperationServices::Expressions {
public:
    FakeFinders()
    {
        WebFinder::setFinders(this);
        OperationServices::setExpressions(this);
    }
    ~FakeFinders() override
    {
        WebFinder::setFinders(nullptr);
        OperationServices::setExpressions(nullptr);
    }
    bool lyricsBackingOff() const override { return backingOff; }
    // Records each query and returns the set lyrics text; an empty text is treated by the test as
    // nothing found.
    WebFinder::LyricsAnswer findLyrics(const QString &query, int) override
    {
        queries.push_back(query);
        return {lyrics, false};
    }
    // Wraps the set bytes and the query in a fresh SearchQuery record, whatever those bytes are.
    WebFinder::QueryPtr findPictures(const QString &query, int) override
    {
        queries.push_back(query);
        WebFinder::QueryPtr record(new WebFinder::SearchQuery);
        record->m_query = query;
        record->m_picture = bufferOf(picture);
        return record;
    }
    void forgetPictureSearches() override {}
    void releaseThreadMachine() override {}
    // An expression that mentions lyricist gives the lyrics search words; every other gives
    // picture search words carrying a line break and punctuation.
    QString evaluate(const QString &expression, const CMediaFile *) override
    {
        return expression.contains("lyricist") ? QStringLiteral("Artist Song")
                                               : QStringLiteral("Band\nAlbum?!");
    }

    bool backingOff = false;
    QString lyrics;
    QByteArray picture;
    QStringList queries;
};

} // namespace

TEST(WebLookups, LyricsAndPicturesFromTheFinders)
{
    Upstairs up;
    FakeFinders finders;
    TempDir dir;
    CMediaFile *file = openRead(dir.copyFixture("tone.mp3"));

    finders.lyrics = QStringLiteral("La la la");
    // An empty query makes the file build one through the expression evaluator, which answers
    // 'Artist Song'.
    EXPECT_TRUE(file->FindLyricsOnWeb(QString(), 1));
    EXPECT_EQ(finders.queries.takeLast(), "Artist Song");
    EXPECT_EQ(file->GetField(FieldLyrics), "La la la");
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagLyricsFound));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasLyrics));
    EXPECT_TRUE(file->IsFieldChanged(FieldLyrics)); // waits for the next save
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    finders.lyrics.clear();
    EXPECT_FALSE(file->FindLyricsOnWeb(QStringLiteral("asked"), 1));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagLyricsSearchFailed));
    finders.backingOff = true;
    EXPECT_FALSE(file->FindLyricsOnWeb(QStringLiteral("asked"), 1));
    // takeLast removed the first query, the failed search added 'asked', and the backed-off call
    // added nothing, leaving a count of one.
    EXPECT_EQ(finders.queries.size(), 1); // the service was left alone

    finders.picture = "these bytes are no picture";
    // Bytes that are no picture make the search fail, and no picture is recorded.
    EXPECT_FALSE(file->FindPictureOnWeb(QString(), 0));
    // The evaluator's 'Band\nAlbum?!' reaches the finder as 'Band\nAlbum  ': '?' and '!' become
    // spaces and the line break stays.
    EXPECT_EQ(finders.queries.takeLast(), "Band\nAlbum  "); // the search words, cleaned
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagPictureSearchFailed));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
    finders.picture = pngBytes();
    EXPECT_TRUE(file->FindPictureOnWeb(QString(), 1)); // the next attempt asks the last query again
    EXPECT_EQ(finders.queries.takeLast(), "Band\nAlbum  ");
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagPictureSearchFailed));
    EXPECT_EQ(file->GetLastWebQuery()->m_query, "Band\nAlbum  ");
    // The stored picture is exactly as long as the bytes the finder returned.
    EXPECT_EQ(file->GetPicture().size(), uint32_t(finders.picture.size()));
    forget(file);
}

TEST(CdTrack, BecomesAStereoCdTrack)
{
    // Built on the stack, not through openRead or the registry, so it is not passed to forget.
    CMediaFile track(QStringLiteral("/cd/Track 7"));
    // 185 seconds show as 03:05 (3 × 60 + 5), and track 7 as the two-digit '07'.
    track.SetCdTrack(7, 185);
    EXPECT_TRUE(track.HasFlag(CMediaFile::FlagCdTrack));
    EXPECT_TRUE(track.HasFlag(CMediaFile::FlagRead));
    EXPECT_EQ(track.GetField(FieldTrack), "07");
    EXPECT_EQ(track.GetRowState(FieldTrack) & 0x1F, CMediaFile::StateChanged);
    EXPECT_EQ(track.GetField(FieldLength), "03:05");
    // 44100 samples × 16 bits × 2 channels is 1411200 bits a second, shown as 1411 kbit/s padded
    // to five characters.
    EXPECT_EQ(track.GetField(FieldBitrate), " 1411");
    EXPECT_EQ(track.GetField(FieldChannels), "Stereo");
    // A CD track can be neither saved nor moved, so both calls return false.
    EXPECT_FALSE(track.SaveChanges(true));
    EXPECT_FALSE(track.MoveOrCopy(QStringLiteral("/cd/elsewhere"), true));
}

// A folder holding files whose tags are damaged, beside a whole one, listed on a real display:
// the warning at listing names each damaged file and what is wrong in it, and never the whole
// file; the state icon of a file that could not be read at all says why as the mouse comes onto it.
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The immutable attribute refuses writes to everyone, root included (the tests may run as root,
// whom a file's mode does not stop). False where the file system does not allow it.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int attributes = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0;
    if (done) {
        attributes = on ? (attributes | FS_IMMUTABLE_FL) : (attributes & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0;
    }
    ::close(fd);
    return done;
}

struct DamagedFile {
    const char *name;
    const char *tone;   // the untagged fixture
    const char *writer; // how tag_corpus.py tags (and damages) it
    const char *fault;  // UTF-8; none: the file is whole
};

const DamagedFile kDamagedFiles[] = {
    {"Item Too Small.m4a", "tone.m4a", "damaged-mp4-item-small",
     "(\"data\" in \"\u00a9nam\") claims more bytes than the \"\u00a9nam\" atom holds"},
    {"Item Too Large.m4a", "tone.m4a", "damaged-mp4-item-large",
     "(\"\u00a9nam\" in \"ilst\") claims more bytes than the \"ilst\" atom holds"},
    {"List Too Large.m4a", "tone.m4a", "damaged-mp4-ilst-large",
     "(\"ilst\" in \"meta\") claims more bytes than the \"meta\" atom holds"},
    {"Frame Too Large.mp3", "tone.mp3", "damaged-id3-frame",
     "a frame of its ID3v2 tag (\"TIT2\") claims more bytes"},
    {"Tag Past The End.mp3", "tone.mp3", "damaged-id3-size",
     "its ID3v2 tag claims more bytes than the file has"},
    {"Block Too Long.flac", "tone.flac", "damaged-flac-long",
     "its metadata block claims more bytes than the file has"},
    {"Block Too Short.flac", "tone.flac", "damaged-flac-short", "metadata block"},
    {"Ape Past The Start.wv", "tone.wv", "damaged-ape-size",
     "its APE tag claims more bytes than the file has"},
    {"Whole.mp3", "tone.mp3", "id3v23-small", nullptr},
    {"Deleted Later.mp3", "tone.mp3", "id3v23-small", nullptr},
};

class DamagedTags : public DisplayRun {
protected:
    void prepare()
    {
        // The user has run the program before and keeps Auto-Update off: only a save writes.
        Settings::CVarMap root;
        *root.GetBoolById(1004) = false;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
        m_folder = m_folders.root() + QStringLiteral("/Music");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        for (const DamagedFile &f : kDamagedFiles) {
            const QString path = m_folder + QLatin1Char('/') + QString::fromLatin1(f.name);
            ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(f.tone)), path));
            QFile::setPermissions(path,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"),
                         {fixturePath(QStringLiteral("../support/tag_corpus.py")), QStringLiteral("write"),
                          QString::fromLatin1(f.writer), path});
            ASSERT_TRUE(python.waitForFinished(20000) && python.exitCode() == 0)
                << f.writer << ": " << python.readAllStandardError().toStdString();
        }
    }
    // Every text the shown windows other than the main one have said since the last call.
    QString shownTexts()
    {
        QStringList texts;
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (!window.toObject().value(QStringLiteral("main")).toBool())
                texts << window.toObject().value(QStringLiteral("text")).toString();
        return texts.join(QLatin1String(" | "));
    }
    int rowOf(const QString &name, int nameColumn)
    {
        for (int row = 0; row < listRows(); ++row)
            if (ask(QStringLiteral("cell %1 %2").arg(row).arg(nameColumn))
                    .value(QStringLiteral("text"))
                    .toString()
                    .startsWith(QFileInfo(name).completeBaseName()))
                return row;
        return -1;
    }

    QByteArray bytes(const QString &name)
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_folder;
};

} // namespace

TEST_F(DamagedTags, EachDamagedFileIsNamedWithItsFaultAtListingAndTheWholeOneNever)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(start({m_folder}));
    const int files = int(std::size(kDamagedFiles));
    ASSERT_TRUE(waitUntil([&] { return listRows() == files; })) << "the folder was not listed";

    // The warning gathers every file's reason as the list reads them.
    QString said;
    const auto saysAll = [&] {
        said = shownTexts();
        for (const DamagedFile &f : kDamagedFiles) {
            if (f.fault &&
                !(said.contains(QLatin1Char('\'') + QString::fromLatin1(f.name) + QLatin1Char('\'')) &&
                  said.contains(QString::fromUtf8(f.fault))))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(saysAll)) << "shown: " << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Whole.mp3"))) << qPrintable(said);

    // The red triangle of a file never read says why, as the mouse comes onto it.
    const int nameColumn = column(QStringLiteral("Filename"));
    ASSERT_GE(nameColumn, 0);
    const int row = rowOf(QStringLiteral("Tag Past The End.mp3"), nameColumn);
    ASSERT_GE(row, 0);
    const int whole = rowOf(QStringLiteral("Whole.mp3"), nameColumn);
    ASSERT_GE(whole, 0);
    const QPoint aside = cellPoint(whole, nameColumn);
    const QString expected = QStringLiteral("its ID3v2 tag claims more bytes than the file has");
    EXPECT_TRUE(waitUntil([&] {
        moveTo(aside);
        moveTo(cellPoint(row, 0));
        return waitUntil(
            [&] {
                said = shownTexts();
                return said.contains(QStringLiteral("Failed to read tag")) && said.contains(expected) &&
                       said.contains(QStringLiteral("Tag Past The End.mp3"));
            },
            1000);
    })) << "the icon's tip says: "
        << qPrintable(said);
}

// A title typed into a damaged file is not saved at the close: the close says which file and why,
// not that the disk may not be writable, and the file is left as it was.
TEST_F(DamagedTags, TheCloseSaysADamagedFileWasNotSavedAndWhy)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    const QString name = QStringLiteral("Frame Too Large.mp3");
    const QByteArray before = bytes(name);
    ASSERT_NO_FATAL_FAILURE(start({m_folder}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == int(std::size(kDamagedFiles)); }))
        << "the folder was not listed";
    const int row = rowOf(name, column(QStringLiteral("Filename")));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GE(row, 0);
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(editCell(row, title, QStringLiteral("New Title")));

    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    // Asked whether to save the modified file: yes.
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    QString said;
    ASSERT_TRUE(waitUntil([&] {
        said = shownTexts();
        return m_program.state() == QProcess::NotRunning || said.contains(QStringLiteral("were not saved"));
    })) << "no answer to the close";
    ASSERT_EQ(m_program.state(), QProcess::Running)
        << "the window closed without a word of the unsaved title";
    EXPECT_TRUE(said.contains(QStringLiteral("their tags are damaged"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("'%1': a frame of its ID3v2 tag").arg(name)))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Make sure the disk is writable"))) << qPrintable(said);
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(m_program.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(bytes(name), before) << "the damaged file was written";
}

// Save All over files whose saves fail for three different reasons (a damaged tag, a file no one
// may write, a file another program deleted) says each file with its own reason, under what
// became of it, in the balloon and again in the close's report; none is put down to a disk that
// may not be writable but the one that is not, and the files are left as they were.
TEST_F(DamagedTags, SaveAllSaysEachFileItCouldNotSaveWithItsOwnReason)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    const QString damaged = QStringLiteral("Frame Too Large.mp3");
    const QString locked = QStringLiteral("Whole.mp3");
    const QString deleted = QStringLiteral("Deleted Later.mp3");
    const QByteArray damagedBefore = bytes(damaged);
    const QByteArray lockedBefore = bytes(locked);
    ASSERT_NO_FATAL_FAILURE(start({m_folder}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == int(std::size(kDamagedFiles)); }))
        << "the folder was not listed";
    const int nameColumn = column(QStringLiteral("Filename"));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    for (const QString &name : {damaged, locked, deleted}) {
        const int row = rowOf(name, nameColumn);
        ASSERT_GE(row, 0) << qPrintable(name);
        ASSERT_NO_FATAL_FAILURE(editCell(row, title, QStringLiteral("New Title")));
    }
    const QString lockedPath = m_folder + QLatin1Char('/') + locked;
    if (::geteuid() == 0) {
        ASSERT_TRUE(setImmutable(lockedPath, true)) << "the file system keeps no immutable attribute";
    } else {
        ASSERT_TRUE(
            QFile::setPermissions(lockedPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    struct Unlock {
        QString path;
        ~Unlock() { setImmutable(path, false); }
    } unlock{lockedPath};
    ASSERT_TRUE(QFile::remove(m_folder + QLatin1Char('/') + deleted));

    key(QStringLiteral("ctrl+shift+s"));
    // The save's own line: the balloon of the list's read already names the damaged frame.
    const QString damagedReason = QStringLiteral("cannot save '%1': a frame of its ID3v2 tag").arg(damaged);
    const QString lockedReason = QStringLiteral("%1': no write access").arg(locked);
    const QString deletedReason = QStringLiteral("%1': the file is no longer there").arg(deleted);
    QString said;
    const auto saysEach = [&] {
        said = shownTexts();
        return said.contains(damagedReason) && said.contains(lockedReason) && said.contains(deletedReason);
    };
    EXPECT_TRUE(waitUntil(saysEach)) << "shown: " << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("their tags are damaged"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("they are gone"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("Could not Save one or more files:\n"))) << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Make sure the disk is writable"))) << qPrintable(said);

    // The close saves them again: its report says each again, in its own part.
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    ASSERT_TRUE(waitUntil([&] {
        said = shownTexts();
        return m_program.state() == QProcess::NotRunning || said.contains(QStringLiteral("were not written"));
    })) << "no answer to the close";
    ASSERT_EQ(m_program.state(), QProcess::Running)
        << "the window closed without a word of the unsaved titles";
    for (const QString &reason : {damagedReason, lockedReason, deletedReason})
        EXPECT_TRUE(said.contains(reason)) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("their tags are damaged"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("they are gone"))) << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Make sure the disk is writable"))) << qPrintable(said);
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(m_program.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(bytes(damaged), damagedBefore) << "the damaged file was written";
    EXPECT_EQ(bytes(locked), lockedBefore) << "the locked file was written";
}

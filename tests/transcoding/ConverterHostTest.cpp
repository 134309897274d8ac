/*
 * Tests how the converter works with a ConverterHost. It covers the question asked before queuing,
 * the order of files whose saves are still pending, a cancel during that wait, and FindAudioCD's
 * search for a drive with audio. RecordingHost answers questions from a set value and records what
 * it is asked, the files inserted and removed, and the drives opened. The fixture installs the
 * host for each test. Its TearDown cancels and waits for conversions before detaching the host and
 * removing the media files the test opened.
 */
#include "MemoryCdDevice.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "transcoding/ConverterHost.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace Transcoding;

namespace {

// Records what the converter asks of the user and the file list.
struct RecordingHost : ConverterHost {
    bool answer = true;
    QStringList questions;
    std::mutex lock; // inserts and removals come from the converter's threads
    QStringList inserted;
    std::vector<CMediaFile *> removed;
    // FindAudioCD
    bool selectionHasCd = false;
    int cdRowsListed = 0; // rows that become CD tracks once the drive is opened
    QStringList openedDrives;

    bool confirm(const QString &question) override
    {
        questions << question;
        // Every question is kept, so a test can check that exactly one was asked.
        return answer;
    }
    void insertFile(const QString &path, CMediaFile *) override
    {
        std::lock_guard guard(lock);
        inserted << QFileInfo(path).fileName();
    }
    void removeFile(CMediaFile *file) override
    {
        std::lock_guard guard(lock);
        removed.push_back(file);
    }
    bool selectionHasCdTrack() override { return selectionHasCd; }
    // True only once a drive has been opened, because openDrive is what sets cdRowsListed.
    bool selectCdTracks() override { return cdRowsListed > 0; }
    void openDrive(const QString &root) override
    {
        openedDrives << root;
        // Makes a later selectCdTracks succeed, as if the opened drive had listed three tracks.
        cdRowsListed = 3;
    }
};

class ConverterWithHost : public testing::Test {
protected:
    void SetUp() override { SetConverterHost(&m_host); }
    void TearDown() override
    {
        // Conversions end before the host is detached, so no converter thread calls into m_host
        // after it is unset.
        CancelAndWaitForConversions();
        SetConverterHost(nullptr);
        for (CMediaFile *file : m_files)
            CMediaFileMap::instance().RemoveFile(file);
    }
    CMediaFile *open(const QString &name)
    {
        // Each test gets its own copy of long.wav under the given name, recorded for TearDown.
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(m_dir.copyFixture("long.wav", name));
        EXPECT_NE(file, nullptr);
        m_files.push_back(file);
        return file;
    }
    SmPtr<CConverter> wavRequest()
    {
        auto request = CConverter::Create(0);
        request->m_exp = "Cnv. <fn>";
        // Type 2 makes .wav files.
        request->m_settings.type = 2;
        request->m_trash = [](const QString &path) { return platform::moveToTrash(path + ".never"); };
        return request;
    }
    QString run(const SmPtr<CConverter> &request)
    {
        GetProgressLog().takeNewText(); // the text of earlier runs goes
        QString why;
        EXPECT_TRUE(request->QueueRequest(&why)) << why.toStdString();
        WaitForConversions();
        return GetProgressLog().takeNewText();
    }
    RecordingHost m_host;
    TempDir m_dir;
    std::vector<CMediaFile *> m_files;
};

TEST_F(ConverterWithHost, AsksOneQuestionAndADeclineMarksNothing)
{
    const char *replace =
        "This setting will replace the original files if encoding is successful. Are you sure?";
    const char *remove =
        "This setting will delete the original files if encoding is successful. Are you sure?";
    const char *overwrite =
        "This setting will overwrite any existing files with matching filenames. Are you sure?";
    // Going by the table: mov 1209 with del set asks the replace question, and 1210 with del set
    // asks the delete question, even when ovw is also set. ovw alone asks the overwrite question.
    // Mode 1 with 1209 and del asks nothing.
    struct Case {
        int mode, mov, del, ovw;
        const char *question; // nullptr: none is asked
    } cases[] = {
        {0, 1210, 0, 0, nullptr},   {0, 1209, 1, 1, replace}, {0, 1210, 1, 1, remove},
        {0, 1210, 0, 1, overwrite}, {1, 1209, 1, 0, nullptr}, {1, 1210, 0, 1, overwrite},
    };
    CMediaFile *file = open("a.wav");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.mov << " " << c.del << " " << c.ovw);
        auto request = CConverter::Create(c.mode);
        request->m_mov = c.mov;
        request->m_del = c.del;
        request->m_ovw = c.ovw;
        request->m_exp = "Cnv. <fn>";
        // The question comes back as text, empty when nothing is to be asked.
        EXPECT_EQ(request->ConfirmationQuestion(), QString(c.question ? c.question : ""));
        if (!c.question) {
            // A request that is never queued is discarded here instead of being run.
            request->Discard();
            continue;
        }
        request->AddFile(file);
        // The host declines, so QueueRequest must fail after asking exactly this one question.
        m_host.answer = false;
        m_host.questions.clear();
        // Preset, so the check below proves that a decline clears the reason rather than leaving
        // it as it was.
        QString why = "unchanged";
        EXPECT_FALSE(request->QueueRequest(&why));
        EXPECT_EQ(m_host.questions, QStringList{c.question});
        EXPECT_TRUE(why.isEmpty());
        // A decline leaves the file neither flagged as converting nor held by the converter.
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagConverting));
        EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderConverter));
        request->Discard();
    }
}

// A file whose save still waits in the action queue is converted after the others, once the
// save has run; edits never saved are saved into the source first.
TEST_F(ConverterWithHost, WaitsForQueuedWorkAndSavesEditsFirst)
{
    CMediaFile *busy = open("a.wav");
    CMediaFile *edited = open("b.wav");
    ASSERT_TRUE(edited->ReadTags(true));
    ASSERT_TRUE(edited->SetField(FieldTitle, "Edited Title"));
    ASSERT_TRUE(edited->HasFlag(CMediaFile::FlagModified));
    auto request = wavRequest();
    std::atomic<int> asked{0};
    // asked counts every look at the file. The first two looks at busy give 1 and 2, both below 3,
    // so they return true; the third returns false. busy is therefore put off twice and converted
    // after edited.
    request->m_hasPendingActions = [&asked, busy](const CMediaFile *file) {
        return file == busy && ++asked < 3; // busy for two looks
    };
    request->AddFile(busy);
    request->AddFile(edited);
    const QString log = run(request);
    EXPECT_TRUE(log.contains("2 files created successffully, 0 failed.")) << log.toStdString();
    // In the log, the line of the edited file comes before the line of the busy one.
    EXPECT_LT(log.indexOf("Cnv. b.wav"), log.indexOf("Cnv. a.wav")) << log.toStdString();
    EXPECT_GE(asked.load(), 3);
    // The converter saved the edit into the source, which cleared the modified flag.
    EXPECT_FALSE(edited->HasFlag(CMediaFile::FlagModified));
    // Read back from the disk by fresh objects: the source and the new file hold the edit.
    for (const QString &name : {QString("b.wav"), QString("Cnv. b.wav")}) {
        // Fresh objects read from the disk, each held for the converter while it reads.
        auto *check = new CMediaFile(m_dir.path(name));
        check->AddHolder(CMediaFile::HolderConverter);
        ASSERT_TRUE(check->ReadTags(true)) << name.toStdString();
        EXPECT_EQ(check->GetField(FieldTitle), "Edited Title") << name.toStdString();
        check->RemoveHolder(CMediaFile::HolderConverter);
    }
}

TEST_F(ConverterWithHost, CancelEndsTheWaitForBusyFiles)
{
    CMediaFile *busy = open("a.wav");
    auto request = wavRequest();
    // Pending forever, so the conversion of this file can end only through the cancel.
    request->m_hasPendingActions = [](const CMediaFile *) { return true; }; // never done
    request->AddFile(busy);
    QString why;
    ASSERT_TRUE(request->QueueRequest(&why));
    CancelAndWaitForConversions();
    // The cancel marks the waiting file failed, clears its converting flag and writes no output.
    EXPECT_TRUE(busy->HasFlag(CMediaFile::FlagConvertFailed));
    EXPECT_FALSE(busy->HasFlag(CMediaFile::FlagConverting));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path("Cnv. a.wav")));
}

TEST_F(ConverterWithHost, FindAudioCdSelectsTracksAndOpensTheDrive)
{
    // A data-only disc first: it is passed over.
    auto data = std::make_shared<MemoryCdState>();
    // The extra list makes this one-track disc the data-only disc that the comment above names.
    data->toc = makeToc(1, {0, 100}, {0x04});
    const char dataLetter = cdrom::CdDriveRegistry::instance().add(
        "/memory-cd-data", [data] { return std::make_unique<MemoryCdDevice>(data); });
    auto audio = std::make_shared<MemoryCdState>();
    audio->toc = makeToc(1, {0, 100, 200});
    const char audioLetter = cdrom::CdDriveRegistry::instance().add(
        "/memory-cd-audio", [audio] { return std::make_unique<MemoryCdDevice>(audio); });
    ASSERT_NE(dataLetter, 0);
    ASSERT_NE(audioLetter, 0);

    m_host.selectionHasCd = true;
    // A selection that already has a CD track is enough: no drive is opened.
    EXPECT_TRUE(FindAudioCD(true));
    EXPECT_TRUE(m_host.openedDrives.isEmpty());

    m_host.selectionHasCd = false;
    // Passing false, the call returns false and opens no drive.
    EXPECT_FALSE(FindAudioCD(false));
    EXPECT_TRUE(m_host.openedDrives.isEmpty());
    // Passing true, it passes over the data disc and opens the audio drive, whose three rows then
    // make the selection succeed.
    EXPECT_TRUE(FindAudioCD(true));
    EXPECT_EQ(m_host.openedDrives, QStringList{"/memory-cd-audio"});
    EXPECT_EQ(audio->openHandles, 0) << "the drive is closed again";

    // Both drives now hold data only, and cdRowsListed is reset so the earlier opening no longer
    // counts.
    audio->toc = data->toc; // the audio disc swapped for a data disc
    m_host.cdRowsListed = 0;
    m_host.openedDrives.clear();
    EXPECT_FALSE(FindAudioCD(true)) << "no drive holds audio";
    EXPECT_TRUE(m_host.openedDrives.isEmpty());
}

} // namespace

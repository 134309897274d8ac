// What a finished conversion does to the disk and to the file list, for every mix of the
// placing and list options, with a trash of the test's own that works, refuses, or is never
// reached because the new file came out damaged.
#include "TempDir.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/files/Shell.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "transcoding/ConverterHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace Transcoding;

namespace {

enum class Trash { Works, Fails, NotReached };
// Where the output name stands before the new file is placed.
enum class Target { Free, Exists, IsSource };

struct PostCase {
    int mov; // 1209 replace, 1210 new files named "Cnv. <fn>" (or "<fn>": the target is the source)
    int ovw, del, rfl, opn;
    Target target; // Exists: a file that is not the source holds the output name
    Trash trash;   // NotReached: the new file is damaged before it is placed
};

std::string describe(const PostCase &c)
{
    const char *trash[] = {"trash works", "trash fails", "output damaged"};
    const char *target[] = {", target free, ", ", target exists, ", ", target is the source, "};
    return testing::PrintToString(c.mov) + " ovw " + std::to_string(c.ovw) + " del " + std::to_string(c.del) +
           " rfl " + std::to_string(c.rfl) + " opn " + std::to_string(c.opn) + target[int(c.target)] +
           trash[int(c.trash)];
}

// Names inside the case's folder; the source is a WAV file encoded to WAV, except where a
// replace must not meet the source at its name: a FLAC file then becomes a.wav.
struct Names {
    QString source, target;
    bool otherAtTarget; // a file that is not the source holds `target` beforehand
};

Names namesOf(const PostCase &c)
{
    if (c.target == Target::IsSource)
        return {"a.wav", "a.wav", false};
    const bool exists = c.target == Target::Exists;
    return c.mov == CConverter::MoveReplace ? Names{"a.flac", "a.wav", exists}
                                            : Names{"a.wav", "Cnv. a.wav", exists};
}

// The name a taken name gets: the first number before the extension.
QString numbered(const QString &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return name.left(dot) + ".1" + name.mid(dot);
}

struct Expected {
    QStringList folder;  // names in the folder afterwards, sorted
    QStringList trashed; // names in the trash, sorted
    QString newName;     // empty: no new file
    QStringList inserted;
    bool sourceRowRemoved = false;
    QStringList logLines; // between the first line and the summary, names without their folder
    bool failed = false;
};

// The outcome the options call for, worked out from the rules of post-processing:
// - Replacing is mode 1209, or overwriting when the output name is the source's own.
// - The source goes to the trash when it is replaced or "delete" is set, and then only once the
//   new file has been checked; a replaced source goes before the new file takes its name, a
//   deleted one after the new file is in place.
// - Overwrite (not in mode 1209) sends another file at the output name to the trash, saying so
//   first; it is never written over.
// - The new file takes the output name unless a file still holds it, else the first number.
// - A failed trash keeps its file and says "Unable to delete file." when it was the source.
// - The new file gets a row when replacing (1209) or "open" is set; the source's row goes when
//   the source went to the trash, or, when it was not to be trashed, when "remove" is set.
// - A damaged new file fails before anything is moved: nothing else changes.
Expected expectedOutcome(const PostCase &c)
{
    const Names n = namesOf(c);
    const bool targetIsSource = c.target == Target::IsSource;
    Expected e;
    const bool replace = c.mov == CConverter::MoveReplace || (c.ovw && targetIsSource);
    const bool sourceAsked = replace || c.del;
    const bool otherAsked = c.ovw && c.mov == CConverter::MoveNew && n.otherAtTarget;
    if (c.trash == Trash::NotReached) {
        e.failed = true;
        e.folder << n.source;
        if (n.otherAtTarget)
            e.folder << n.target;
        e.folder.sort();
        e.logLines << n.source + "\r\n\tAn error occured while encoding new file. File aborted.\r\n";
        return e;
    }
    const bool works = c.trash == Trash::Works;
    const bool sourceTrashed = sourceAsked && works;
    const bool otherTrashed = otherAsked && works;
    const bool taken = (n.otherAtTarget && !otherTrashed) || (targetIsSource && !(replace && works));
    e.newName = taken ? numbered(n.target) : n.target;
    if (!sourceTrashed)
        e.folder << n.source;
    if (n.otherAtTarget && !otherTrashed)
        e.folder << n.target;
    e.folder << e.newName;
    e.folder.sort();
    if (sourceTrashed)
        e.trashed << n.source;
    if (otherTrashed)
        e.trashed << n.target;
    e.trashed.sort();
    if (c.mov == CConverter::MoveReplace || c.opn)
        e.inserted << e.newName;
    e.sourceRowRemoved = sourceAsked ? sourceTrashed : c.rfl;
    if (c.ovw && c.mov == CConverter::MoveNew && c.target != Target::Free)
        e.logLines
            << n.target +
                   "\r\n\tFilename already exists; Replacing and sending orginal file to Recycle Bin...\r\n";
    if (sourceAsked && !works)
        e.logLines << n.source + "\r\n\tUnable to delete file.\r\n";
    e.logLines << e.newName + "\r\n\tSuccessfully created.\r\n";
    return e;
}

// Records the list changes the converter asks for.
struct ListHost : ConverterHost {
    std::mutex lock; // the converter's threads call in
    QStringList inserted;
    std::vector<CMediaFile *> removed;

    bool confirm(const QString &) override { return true; }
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
    bool selectionHasCdTrack() override { return false; }
    bool selectCdTracks() override { return false; }
    void openDrive(const QString &) override {}
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class PostProcessing : public testing::Test {
protected:
    void SetUp() override { SetConverterHost(&m_host); }
    void TearDown() override
    {
        CancelAndWaitForConversions();
        SetConverterHost(nullptr);
        for (CMediaFile *file : m_files)
            CMediaFileMap::instance().RemoveFile(file);
    }
    void check(const PostCase &c, int number);

    ListHost m_host;
    TempDir m_dir;
    std::vector<CMediaFile *> m_files;
};

void PostProcessing::check(const PostCase &c, int number)
{
    SCOPED_TRACE(describe(c));
    const Names n = namesOf(c);
    const Expected e = expectedOutcome(c);
    const QString case_ = QString("c%1").arg(number);
    const QString folder = m_dir.path(case_ + "/music"), trash = m_dir.path(case_ + "/trash");
    ASSERT_TRUE(QDir().mkpath(trash));
    const QString source = m_dir.copyFixture(n.source.endsWith(".flac") ? "tagged.flac" : "long.wav",
                                             case_ + "/music/" + n.source);
    const QByteArray original = readFile(source);
    const QByteArray other = "keep me";
    if (n.otherAtTarget)
        m_dir.write(case_ + "/music/" + n.target, other);

    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(source);
    ASSERT_NE(file, nullptr);
    m_files.push_back(file);
    auto request = CConverter::Create(0);
    request->m_mov = c.mov;
    request->m_ovw = c.ovw;
    request->m_del = c.del;
    request->m_rfl = c.rfl;
    request->m_opn = c.opn;
    request->m_exp = c.target == Target::IsSource ? "<fn>" : "Cnv. <fn>";
    request->m_settings.type = 2;
    request->m_settings.values[2] = 16; // 16-bit output of the 8-bit source: the new file differs
    QStringList asked;                  // what was sent to the trash, in order
    request->m_trash = [&asked, works = c.trash != Trash::Fails, trash](const QString &path) {
        asked << QFileInfo(path).fileName();
        if (works)
            return platform::renameNoReplace(path, trash + "/" + QFileInfo(path).fileName());
        platform::ShellResult refused;
        refused.status = platform::ShellStatus::Failed;
        refused.message = "refused";
        return refused;
    };
    if (c.trash == Trash::NotReached)
        request->m_isWhole = [whole = request->m_isWhole](const QString &temp, int64_t frames) {
            QFile(temp).resize(1000);
            return whole(temp, frames);
        };
    request->AddFile(file);
    m_host.inserted.clear();
    m_host.removed.clear();

    GetProgressLog().takeNewText(); // the text of earlier runs goes
    QString why;
    ASSERT_TRUE(request->QueueRequest(&why)) << why.toStdString();
    WaitForConversions();
    const QString log = GetProgressLog().takeNewText();

    QString wanted = "* Preparing to encode 1 file \r\n";
    for (const QString &line : e.logLines)
        wanted += folder + "/" + line;
    wanted += e.failed ? "\r\n* 0 files created successffully, 1 failed.\r\n\r\n"
                       : "\r\n* 1 file created successffully, 0 failed.\r\n\r\n";
    EXPECT_EQ(log.toStdString(), wanted.toStdString());
    EXPECT_EQ(file->HasFlag(CMediaFile::FlagConvertFailed), e.failed);

    EXPECT_EQ(namesIn(folder), e.folder);
    EXPECT_EQ(namesIn(trash), e.trashed);
    if (c.trash == Trash::NotReached) {
        EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    }
    // Every file that was there is whole, in the folder or in the trash: nothing was written over.
    const QString sourceNow = (e.trashed.contains(n.source) ? trash : folder) + "/" + n.source;
    EXPECT_TRUE(readFile(sourceNow) == original) << sourceNow.toStdString();
    if (n.otherAtTarget) {
        const QString otherNow = (e.trashed.contains(n.target) ? trash : folder) + "/" + n.target;
        EXPECT_EQ(readFile(otherNow), other) << otherNow.toStdString();
    }
    if (!e.newName.isEmpty()) {
        const QByteArray made = readFile(folder + "/" + e.newName);
        EXPECT_TRUE(made.startsWith("RIFF") && made != original) << e.newName.toStdString();
    }

    EXPECT_EQ(m_host.inserted, e.inserted);
    EXPECT_EQ(m_host.removed,
              e.sourceRowRemoved ? std::vector<CMediaFile *>{file} : std::vector<CMediaFile *>{});
}

// Every mix of the options and of the output name being free or taken.
std::vector<PostCase> everyMix(Trash trash)
{
    std::vector<PostCase> cases;
    for (int mov : {int(CConverter::MoveReplace), int(CConverter::MoveNew)})
        for (int ovw : {0, 1})
            for (int del : {0, 1})
                for (int rfl : {0, 1})
                    for (int opn : {0, 1})
                        for (Target target : {Target::Free, Target::Exists, Target::IsSource})
                            cases.push_back({mov, ovw, del, rfl, opn, target, trash});
    return cases;
}

// Whether the options would send any file to the trash in this case.
bool trashIsAsked(const PostCase &c)
{
    return c.mov == CConverter::MoveReplace || c.del || (c.ovw && c.target != Target::Free);
}

TEST_F(PostProcessing, EveryMixOfOptionsWithAWorkingTrash)
{
    int number = 0;
    for (const PostCase &c : everyMix(Trash::Works))
        check(c, number++);
}

TEST_F(PostProcessing, AFailingTrashKeepsEveryFile)
{
    int number = 0;
    for (const PostCase &c : everyMix(Trash::Fails))
        if (trashIsAsked(c))
            check(c, number++);
}

// A new file that does not decode to its source's length never costs the source or the old
// target its place.
TEST_F(PostProcessing, ADamagedNewFileKeepsEveryFile)
{
    int number = 0;
    for (const PostCase &c : everyMix(Trash::NotReached))
        if (trashIsAsked(c) && c.rfl && c.opn)
            check(c, number++);
}

} // namespace

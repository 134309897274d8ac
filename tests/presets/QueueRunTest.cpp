// Presets applied through the real action queue: what reaches the disk, and runs on four
// workers while the UI thread edits the preset they run.
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "ScriptedHost.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaSettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// The tags mutagen reads from a file, as read_tags.py prints them; empty when it cannot run.
QJsonObject mutagenTags(const QString &path)
{
    ProgramOptions options;
    options.limitMs = 30000;
    const ProgramResult reader =
        runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PLINTOR_READ_TAGS), path}, options);
    if (!reader.succeeded())
        return {};
    return QJsonDocument::fromJson(reader.out).object();
}

bool mutagenAvailable()
{
    ProgramOptions options;
    options.limitMs = 30000;
    return runProgram(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QStringLiteral("import mutagen")}, options)
        .succeeded();
}

// One tag value as mutagen saw it: an ID3 frame of an MP3, or a Vorbis comment of a FLAC.
QString tagValue(const QJsonObject &tags, const char *frame, const char *comment)
{
    if (tags.contains(QLatin1String("id3")))
        return tags[QLatin1String("id3")][QLatin1String("frames")][QLatin1String(frame)][0].toString();
    for (const QJsonValue &pair : tags[QLatin1String("comments")].toArray()) {
        if (pair[0].toString() == QLatin1String(comment))
            return pair[1].toString();
    }
    return {};
}

class QueueRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaSettings::autoUpdate() = true;
        SetQueue(&q.queue);
        RegisterQueueRunner();
    }
    void TearDown() override
    {
        ASSERT_TRUE(q.idle());
        UnregisterQueueRunner();
        SetQueue(nullptr);
        for (CMediaFile *file : files)
            forget(file);
    }
    CMediaFile *open(const char *fixture, const QString &as)
    {
        files << openRead(dir.copyFixture(QLatin1String(fixture), as));
        return files.last();
    }

    Upstairs up;
    ScriptedHost host;
    RunningQueue q;
    TempDir dir;
    QList<CMediaFile *> files;
};

TEST_F(QueueRun, PresetAndMacroLeaveTheirTagsOnDisk)
{
    const QStringList setPaths = {open("tagged.mp3", "set.mp3")->GetFilePath(),
                                  open("tagged.flac", "set.flac")->GetFilePath()};
    const QStringList macroPaths = {open("tagged.mp3", "macro.mp3")->GetFilePath(),
                                    open("tagged.flac", "macro.flac")->GetFilePath()};

    // A Set Attribute preset, saved as the program saves edits: by the automatic save.
    host.selection = {files[0], files[1]};
    const PPtr set =
        CreatePreset(TypeSetAttribute, 0, QStringLiteral("Set by preset"), FieldComment, "Set", "");
    set->Apply(set);
    ASSERT_TRUE(q.idle());
    for (int tick = 0; tick < 3; ++tick)
        CMediaFile::AutoSaveTick();

    // A macro that asks nothing: a title from the artist, a condition on it, its own save.
    host.selection = {files[2], files[3]};
    const PPtr macro = CreatePreset(TypeMacro, FlagNoConfirmation, "", 0, "Retitle", "");
    macro->AddChild(TypeSetAttribute, "", QStringLiteral("<artist> - macro"), FieldTitle, "", 0);
    const PPtr held =
        macro->AddChild(TypeIf, "", QStringLiteral("nothing\r\n- MACRO"), FieldTitle, "", IfEndsWith);
    held->AddChild(TypeSetAttribute, "", QStringLiteral("held"), FieldComment, "", 0);
    const PPtr notHeld = macro->AddChild(TypeIf, "", QStringLiteral("Jazz"), FieldTitle, "", IfContains);
    notHeld->AddChild(TypeSetAttribute, "", QStringLiteral("wrong"), FieldGenre, "", 0);
    macro->AddChild(TypeUtility, "", "", 0, "", UtilitySave);
    macro->Apply(macro);
    ASSERT_TRUE(q.idle());
    EXPECT_TRUE(host.calls().isEmpty());

    // Only now: under ThreadSanitizer, a process started before the queue's workers made it
    // report the queue's own locked lists as races.
    if (!mutagenAvailable())
        GTEST_SKIP() << "/usr/bin/python3 has no mutagen";
    for (const QString &path : setPaths) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject tags = mutagenTags(path);
        ASSERT_FALSE(tags.isEmpty());
        EXPECT_EQ(tagValue(tags, "COMM", "COMMENT"), QStringLiteral("Set by preset"));
        EXPECT_EQ(tagValue(tags, "TIT2", "TITLE"), QStringLiteral("Tagged Title"));
    }
    for (const QString &path : macroPaths) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject tags = mutagenTags(path);
        ASSERT_FALSE(tags.isEmpty());
        EXPECT_EQ(tagValue(tags, "TIT2", "TITLE"), QStringLiteral("Tagged Artist - macro"));
        EXPECT_EQ(tagValue(tags, "COMM", "COMMENT"), QStringLiteral("held"));
        EXPECT_EQ(tagValue(tags, "TCON", "GENRE"), QStringLiteral("Jazz"));
    }
}

// Steps that touch a window wait for the UI thread; a stopping program refuses them instead.
TEST_F(QueueRun, WindowStepsRunOnTheUiThread)
{
    host.selection = {open("tagged.mp3", "a.mp3"), open("tagged.flac", "b.flac")};
    const PPtr macro = CreatePreset(TypeMacro, FlagNoConfirmation, "", 0, "Print", "");
    macro->AddChild(TypeOutput, "", QStringLiteral("<title> / <ext>"), 0, "", 0);
    macro->AddChild(TypeUtility, "", "", 0, "", UtilityRemoveFromList);
    macro->Apply(macro);
    QElapsedTimer waited;
    waited.start();
    while (q.queue.CountBusy() > 0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(q.idle());
    QStringList calls = host.calls();
    calls.sort();
    EXPECT_EQ(calls,
              (QStringList{"out: Tagged Title / flac", "out: Tagged Title / mp3", "remove", "remove"}));
    EXPECT_FALSE(host.calledOffTheUiThread);

    // Refused while workers may already wait: they go on, and the calls they posted do
    // nothing when the UI thread comes to them later.
    host.clearCalls();
    macro->Apply(macro);
    RefuseUiCalls(true);
    EXPECT_TRUE(q.idle()); // no event loop runs: the workers must not wait for one
    RefuseUiCalls(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.calls().isEmpty());
}

// The UI thread edits the running macro's step, resets its payload and swaps the step for a new
// one while four workers run the macro over 200 files: every file gets one of the two values.
// The macro's second step prints on the UI thread, so that no file finishes without the UI
// thread taking its turn: the edits meet running workers on every run of the test.
TEST_F(QueueRun, EditsWhileWorkersRunThePreset)
{
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i)
        open("tone.mp3", QStringLiteral("f%1.mp3").arg(i));
    const QString values[2] = {QStringLiteral("old value"), QStringLiteral("new value")};
    const PPtr macro = CreatePreset(TypeMacro, 0, "", 0, "M", "");
    PPtr step = macro->AddChild(TypeSetAttribute, "", values[0], FieldComment, "", 0);
    macro->AddChild(TypeOutput, "", QStringLiteral("<comment>"), 0, "", 0);

    for (CMediaFile *file : files)
        q.queue.QueuePreset(file, macro, false);
    int edits = 0;
    QElapsedTimer waited;
    waited.start();
    while (q.queue.CountBusy() > 0 && waited.elapsed() < 60000) {
        const QString &value = values[++edits % 2];
        switch (edits % 3) {
        case 0:
            step->Edit([&](Preset &p) { p.m_expression = value; });
            break;
        case 1:
            step->Edit([](Preset &) {}); // an edit that changes nothing still drops the payload
            break;
        default: {
            const PPtr fresh = CreatePreset(TypeSetAttribute, 0, value, FieldComment, "", "");
            macro->Edit([&](Preset &p) { p.m_children[0] = fresh; });
            step = fresh;
        }
        }
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(q.idle());
    EXPECT_GT(edits, 0);
    for (CMediaFile *file : files) {
        const QString comment = file->GetField(FieldComment);
        EXPECT_TRUE(comment == values[0] || comment == values[1]) << qPrintable(comment);
    }
    const QStringList printed = host.calls();
    EXPECT_EQ(printed.size(), kFiles);
    for (const QString &line : printed)
        EXPECT_TRUE(line == "out: " + values[0] || line == "out: " + values[1]) << qPrintable(line);
}

} // namespace

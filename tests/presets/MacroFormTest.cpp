// The macro form broker between queue workers and the form window, with a fake window: forms
// one at a time, remembered answers, the answer guard, closing, and a macro whose form answers
// reach the disk.
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "ScriptedHost.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "presets/FormAnswers.h"
#include "presets/MacroForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>

using namespace Presets;

namespace {

// The window as the broker sees it; every call comes on the UI (test) thread.
class FakeWindow final : public MacroFormWindow {
public:
    // One record per showForm call, holding what the broker asked the window to show.
    struct Shown {
        QString title;
        QString file;
        QList<Field> fields;
    };
    QList<Shown> shown;
    bool visible = false;
    // Set when showForm comes while a form is still visible, so a test can assert that forms never
    // overlap.
    bool shownTwiceAtOnce = false;
    // What inputs() returns as the user's entries; tests set these before answering.
    QList<Input> nextInputs;
    // The reply askYesNo gives; each question asked is recorded as well.
    bool yes = true;
    QStringList questions;
    QString sameForAllText;

    void showForm(const QString &title, const QString &fileName, const QList<Field> &fields) override
    {
        shownTwiceAtOnce = shownTwiceAtOnce || visible;
        visible = true;
        shown.append({title, fileName, fields});
    }
    void hideForm() override { visible = false; }
    // Records the checkbox state as text so a test can compare it.
    void showSameForAll(bool on) override
    {
        sameForAllText =
            on ? QStringLiteral("[x] Same For All Files") : QStringLiteral("[ ] Same For All Files");
    }
    QList<Input> inputs() const override { return nextInputs; }
    bool askYesNo(const QString &question) override
    {
        questions << question;
        return yes;
    }
};

// Runs the UI thread's events until `done` holds; false after ten seconds.
bool pumpUntil(const std::function<bool()> &done)
{
    // The workers' forms reach the fake window only while this thread processes events, so waiting
    // means pumping events in 10 ms slices.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Pumps events for a fixed time, giving a second worker a chance to show a form it should not.
void pumpFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Checks a future without blocking.
template <class T> bool ready(std::future<T> &result)
{
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class MacroFormBroker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads the fixture's own counter, so the timing of answers is set by hand.
        broker.SetWindow(&window);
        broker.SetClock([this] { return now; });
    }
    void TearDown() override
    {
        broker.SetWindow(nullptr);
        for (CMediaFile *file : files)
            forget(file);
    }
    CMediaFile *open(const QString &as)
    {
        files << openRead(dir.copyFixture(QStringLiteral("tagged.mp3"), as));
        return files.last();
    }
    // RunForm runs on its own thread, because a call on the UI thread only returns FormSkip.
    std::future<int> runOnWorker(const PPtr &form, CMediaFile *file, const PPtr &top)
    {
        return std::async(std::launch::async, [=, this] { return broker.RunForm(form, file, top); });
    }
    // The user's answer, well after the form appeared.
    void answer(int result, bool quiet = false)
    {
        // Moves the clock a second ahead, well past the 300 units after a form appears during
        // which answers are ignored.
        now += 1000;
        broker.Finish(result, quiet);
    }

    Upstairs up;
    TempDir dir;
    QList<CMediaFile *> files;
    CMacroForm broker;
    FakeWindow window;
    int64_t now = 0;
};

TEST_F(MacroFormBroker, TwoWorkersAreServedInTurn)
{
    CMediaFile *a = open("a.mp3");
    CMediaFile *b = open("b.mp3");
    // A Text Input on attribute 7, shown below with the label Comment; the window title adds the
    // preset name Ask.
    const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("1 7 <comment>\f"), 0, "Ask", "");
    const PPtr top = CreatePreset(TypeMacro, 0, "", 0, "", "");
    std::future<int> first = runOnWorker(form, a, top);
    std::future<int> second = runOnWorker(form, b, top);

    ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
    ASSERT_EQ(window.shown.size(), 1);
    EXPECT_EQ(window.shown[0].title, QStringLiteral("Macro Form: Ask"));
    ASSERT_EQ(window.shown[0].fields.size(), 1);
    // The field shows its value expanded from the file's tag: <comment> becomes "Tagged comment".
    EXPECT_EQ(window.shown[0].fields[0].text, QStringLiteral("Tagged comment"));
    EXPECT_EQ(window.shown[0].fields[0].label, QStringLiteral("Comment"));
    // The other worker waits its turn.
    pumpFor(100);
    EXPECT_EQ(window.shown.size(), 1);
    EXPECT_FALSE(ready(first) || ready(second));
    // Which worker is served first depends on thread timing, so the result checks key off the file
    // shown first.
    const QString firstFile = window.shown[0].file;
    answer(FormSkip);

    ASSERT_TRUE(pumpUntil([&] { return window.shown.size() == 2 && window.visible; }));
    EXPECT_NE(window.shown[1].file, firstFile);
    answer(FormAbort, true);
    const int resultA = first.get(), resultB = second.get();
    EXPECT_EQ(firstFile == QLatin1String("a") ? resultA : resultB, FormSkip);
    EXPECT_EQ(firstFile == QLatin1String("a") ? resultB : resultA, FormAbort);
    EXPECT_FALSE(window.shownTwiceAtOnce);
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(window.questions.isEmpty()); // a quiet Abort asks nothing
}

TEST_F(MacroFormBroker, SkipsOrAbortsWithoutAWindow)
{
    CMediaFile *a = open("a.mp3");
    const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("1 2 x\f"), 0, "", "");
    // A file being cancelled aborts its macro at once.
    a->SetFlags(CMediaFile::FlagCancel);
    EXPECT_EQ(runOnWorker(form, a, PPtr()).get(), FormAbort);
    a->ClearFlags(CMediaFile::FlagCancel);
    // The UI thread cannot wait for its own window.
    EXPECT_EQ(broker.RunForm(form, a, PPtr()), FormSkip);
    // No window, nothing to ask in.
    broker.SetWindow(nullptr);
    EXPECT_EQ(runOnWorker(form, a, PPtr()).get(), FormSkip);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.shown.isEmpty());
}

TEST_F(MacroFormBroker, AnswersWithinTheGuardAreIgnored)
{
    CMediaFile *a = open("a.mp3");
    const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("0 0 Just a note\f"), 0, "", "");
    now = 5000;
    std::future<int> result = runOnWorker(form, a, PPtr());
    ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
    EXPECT_EQ(window.shown[0].fields[0].text, QStringLiteral("Just a note"));
    // The form appeared at clock 5000; an answer at 5299 is still inside the guard and ignored,
    // while the one at 5300 is taken.
    now = 5000 + 299;
    broker.Finish(FormAccept, false);
    // The ignored answer leaves the broker holding the file and the form still shown.
    EXPECT_EQ(broker.file(), a);
    EXPECT_TRUE(window.visible);
    now = 5000 + 300;
    broker.Finish(FormAccept, false);
    EXPECT_EQ(result.get(), FormAccept);
    EXPECT_FALSE(window.visible);
}

TEST_F(MacroFormBroker, AbortAsksFirst)
{
    CMediaFile *a = open("a.mp3");
    const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("1 2 <title>\f"), 0, "", "");
    std::future<int> result = runOnWorker(form, a, PPtr());
    ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
    // Saying no to the abort question keeps the form open for the same file; saying yes afterwards
    // ends it with FormAbort.
    window.yes = false;
    answer(FormAbort);
    EXPECT_EQ(window.questions, QStringList{"Are you sure you want to abort macro for this file?"});
    EXPECT_EQ(broker.file(), a);
    window.yes = true;
    answer(FormAbort);
    EXPECT_EQ(result.get(), FormAbort);
}

// One worker runs the form step for three files of one run (one top macro), as the queue does;
// the first file's answer is given with Same For All on.
TEST_F(MacroFormBroker, SameForAllTable)
{
    struct Case {
        const char *name;
        int answer;
        bool quiet;
        std::vector<int> results;
        int forms;
        bool written;
    };
    const Case cases[] = {
        {"accept", FormAccept, false, {FormAccept, FormAccept, FormAccept}, 1, true},
        {"skip", FormSkip, false, {FormSkip, FormSkip, FormSkip}, 1, false},
        {"abort", FormAbort, false, {FormAbort, FormAbort, FormAbort}, 1, false},
        // A quiet answer (a cancelled file) turns Same For All off, so the next file is asked;
        // its form starts with Same For All on again, and its Skip holds for the last file.
        {"quiet abort", FormAbort, true, {FormAbort, FormSkip, FormSkip}, 2, false},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens three fresh files, and the run counter keeps their names distinct across
        // cases.
        QList<CMediaFile *> run3;
        for (const char *artist : {"Ann", "Bob", "Cid"}) {
            CMediaFile *file = open(QStringLiteral("%1-%2.mp3").arg(artist).arg(run));
            file->SetField(FieldArtist, QString::fromLatin1(artist));
            run3 << file;
        }
        ++run;
        // A clean fake window per case, so the counts of shown forms and questions start at zero.
        window = FakeWindow();
        // Same For All is the form's own default here.
        const PPtr form =
            CreatePreset(TypeForm, 0x1, QStringLiteral("2 2 <artist> x\f1 7 typed\f"), 0, "", "");
        const PPtr top = CreatePreset(TypeMacro, 0, "", 0, "", "");
        // Each input is the attribute, its text, whether that text is an expression, and whether
        // its box is checked.
        window.nextInputs = {{FieldTitle, QStringLiteral("<artist> x"), true, true},
                             {FieldComment, QStringLiteral("typed"), false, true}};
        // One worker asks for all three files in turn with the same top macro, as one queue run
        // does.
        std::future<std::vector<int>> results = std::async(std::launch::async, [&] {
            std::vector<int> got;
            for (CMediaFile *file : run3)
                got.push_back(broker.RunForm(form, file, top));
            return got;
        });
        ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
        EXPECT_EQ(window.sameForAllText, QStringLiteral("[x] Same For All Files"));
        // An Expression field shows its text, not its value.
        EXPECT_EQ(window.shown[0].fields[0].text, QStringLiteral("<artist> x"));
        answer(c.answer, c.quiet);
        // Any later form that appears is answered with Skip until the worker finishes.
        while (!ready(results)) {
            if (window.visible)
                answer(FormSkip);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_EQ(results.get(), c.results);
        // While Same For All holds, the first answer serves all three files with one form; in the
        // quiet case a second form is shown.
        EXPECT_EQ(window.shown.size(), c.forms);
        if (c.answer == FormAbort && !c.quiet) {
            // A non-quiet Abort with Same For All asks about all files rather than this file.
            EXPECT_EQ(window.questions, QStringList{"Are you sure you want to abort macro for all files?"});
        }
        for (CMediaFile *file : run3) {
            const QString artist = file->GetField(FieldArtist);
            // The expression is evaluated again for every file.
            EXPECT_EQ(file->GetField(FieldTitle), c.written ? artist + " x" : QStringLiteral("Tagged Title"));
            EXPECT_EQ(file->GetField(FieldComment),
                      c.written ? QStringLiteral("typed") : QStringLiteral("Tagged comment"));
        }
    }
}

TEST_F(MacroFormBroker, AcceptWritesCheckedInputsAndCompletesBareNames)
{
    CMediaFile *a = open("Tagged one.mp3");
    CMediaFile *b = open("Tagged two.mp3");
    // The target folder for the second case must exist before the move.
    ASSERT_TRUE(QDir().mkpath(dir.path("moved")));
    // A file name input on attribute 8, a title input and a Label whose text expands <album>.
    const PPtr form =
        CreatePreset(TypeForm, 0, QStringLiteral("1 8 <fn>\f1 2 <title>\f0 0 note <album>\f"), 0, "", "");
    struct Case {
        CMediaFile *file;
        QString name;
        QString expectedPath;
    };
    // A bare name keeps the file's folder and gains its extension, so "renamed" becomes
    // renamed.mp3 beside it; a full path moves the file into "moved".
    const Case cases[] = {
        {a, QStringLiteral("renamed"), dir.path("renamed.mp3")},
        {b, dir.path("moved") + QStringLiteral("/far.mp3"), dir.path("moved/far.mp3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedPath.toStdString());
        window = FakeWindow();
        std::future<int> result = runOnWorker(form, c.file, PPtr());
        ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
        const QList<MacroFormWindow::Field> &fields = window.shown.last().fields;
        ASSERT_EQ(fields.size(), 3);
        EXPECT_EQ(fields[0].text, c.file->GetFilePath(false, false)); // a name, not a path
        EXPECT_EQ(fields[1].text, QStringLiteral("Tagged Title"));
        EXPECT_EQ(fields[2].text, QStringLiteral("note Tagged Album"));
        // The title's box is unchecked: it is not written.
        window.nextInputs = {{FieldFileName, c.name, false, true},
                             {FieldTitle, QStringLiteral("no"), false, false}};
        answer(FormAccept);
        EXPECT_EQ(result.get(), FormAccept);
        EXPECT_EQ(c.file->GetFilePath(), c.expectedPath);
        EXPECT_TRUE(QFileInfo::exists(c.expectedPath));
        EXPECT_EQ(c.file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
    }
}

// A file name the form's expression gives that is longer than a name may be is cut to fit, the
// file moves there, and the new name is said as every rename says it (231); a bare name too long
// to fit is not cut, and is refused with its reason (144).
TEST_F(MacroFormBroker, ANameCutToFitIsSaid)
{
    struct Case {
        const char *name;
        QString text;
        bool expression;
    };
    // "<title> " plus 300 x's expands to "Tagged Title " followed by the x's, which is longer than
    // a name may be; the bare name of 300 y's is too long as well.
    const Case cases[] = {
        {"an expression's name", QStringLiteral("<title> ") + QString(300, u'x'), true},
        {"a bare name", QString(300, u'y'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, so the second case is not affected by the first one's
        // rename.
        CMediaFile *file = open(QStringLiteral("%1.mp3").arg(c.expression ? "one" : "two"));
        const QString before = file->GetFilePath();
        up.errors.clear();
        window = FakeWindow();
        const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("1 8 <fn>\f"), 0, "", "");
        std::future<int> result = runOnWorker(form, file, PPtr());
        ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
        window.nextInputs = {{FieldFileName, c.text, c.expression, true}};
        answer(FormAccept);
        EXPECT_EQ(result.get(), FormAccept);
        const QString name = QFileInfo(file->GetFilePath()).fileName();
        QStringList cut;
        const std::vector<int> ids = up.errors.ids();
        const std::vector<QString> details = up.errors.details();
        // Collects the details of every name-cut message, which give the new name.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == MediaServices::kNameCutMessage)
                cut << details[i];
        }
        // The bare name is refused: the file stays put, no cut is reported, and error 144 is
        // raised once.
        if (!c.expression) {
            EXPECT_EQ(file->GetFilePath(), before);
            EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(u' '));
            EXPECT_EQ(up.errors.count(144), 1);
            continue;
        }
        EXPECT_TRUE(name.startsWith(QLatin1String("Tagged Title xxx"))) << qPrintable(name);
        // The cut name fits in 255 UTF-8 bytes.
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(QFileInfo::exists(file->GetFilePath()));
        // The detail of the cut message must equal the final file name.
        EXPECT_EQ(cut.join(u'|'), name) << "the cut name is not said";
        EXPECT_EQ(up.errors.count(144), 0);
    }
}

// Closing (the program stopping its workers) answers the waiting form and every later one, with
// a second worker waiting for its turn: nothing is left waiting.
TEST_F(MacroFormBroker, ClosingWhileAFormWaits)
{
    CMediaFile *a = open("a.mp3");
    CMediaFile *b = open("b.mp3");
    const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("1 2 x\f"), 0, "", "");
    std::future<int> first = runOnWorker(form, a, PPtr());
    std::future<int> second = runOnWorker(form, b, PPtr());
    ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
    // Close hides the window and answers both the waiting form and the worker queued behind it
    // with FormSkip.
    broker.Close();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(first.get(), FormSkip);
    EXPECT_EQ(second.get(), FormSkip);
    // After Close, a new form returns FormSkip at once and nothing more is shown.
    EXPECT_EQ(runOnWorker(form, a, PPtr()).get(), FormSkip);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.shown.size(), 1);
    // Reopen lets forms show and be answered again.
    broker.Reopen();
    std::future<int> again = runOnWorker(form, a, PPtr());
    ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
    answer(FormAccept);
    EXPECT_EQ(again.get(), FormAccept);
}

// --- a macro with a form, applied through the real queue

QJsonObject mutagenTags(const QString &path)
{
    // Runs the tag-reading script given by PLINTOR_READ_TAGS under python3 with a 30 second limit
    // and parses its output as a JSON object; a failed run gives an empty object.
    ProgramOptions options;
    options.limitMs = 30000;
    const ProgramResult reader =
        runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PLINTOR_READ_TAGS), path}, options);
    if (!reader.succeeded())
        return {};
    return QJsonDocument::fromJson(reader.out).object();
}

TEST(MacroFormQueue, AcceptedValuesReachTheDisk)
{
    Upstairs up;
    ScriptedHost host;
    RunningQueue q;
    SetQueue(&q.queue);
    RegisterQueueRunner();
    TempDir dir;
    FakeWindow window;
    int64_t now = 0;
    // MacroForm() is the shared broker, so the fake window and clock are set on it here and
    // removed before the queue is taken down.
    MacroForm().SetWindow(&window);
    MacroForm().SetClock([&now] { return now; });

    QList<CMediaFile *> files = {openRead(dir.copyFixture("tagged.mp3", "one.mp3")),
                                 openRead(dir.copyFixture("tagged.mp3", "two.mp3"))};
    host.selection = files;
    // The macro's form asks for the title and an empty comment, and the Save utility after it
    // writes the answers.
    const PPtr macro = CreatePreset(TypeMacro, FlagNoConfirmation, "", 0, "Ask and save", "");
    macro->AddChild(TypeForm, "Ask", QStringLiteral("1 2 <title>\f1 7 \f"), 0, "", 0);
    macro->AddChild(TypeUtility, "", "", 0, "", UtilitySave);
    macro->Apply(macro);
    // One form per file, in whatever order the queue shows them; each title is built from the
    // shown file's name, so every file can be told apart on disk.
    for (int form = 0; form < 2; ++form) {
        ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
        const QString name = window.shown.last().file;
        window.nextInputs = {{FieldTitle, QStringLiteral("Accepted ") + name, false, true},
                             {FieldComment, QStringLiteral("via form"), false, true}};
        now += 1000;
        MacroForm().Finish(FormAccept, false);
    }
    ASSERT_TRUE(q.idle());
    MacroForm().SetWindow(nullptr);
    MacroForm().SetClock(nullptr);
    UnregisterQueueRunner();
    SetQueue(nullptr);

    QStringList shown;
    for (const FakeWindow::Shown &s : window.shown)
        shown << s.file;
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"one", "two"}));
    for (CMediaFile *file : files) {
        const QString path = file->GetFilePath();
        const QString name = file->GetFilePath(false, false);
        forget(file);
        EXPECT_EQ(titleOnDisk(path), QStringLiteral("Accepted ") + name);
        const QJsonObject tags = mutagenTags(path);
        // Without mutagen the script fails, and the ID3 frame checks are skipped.
        if (tags.isEmpty())
            GTEST_SKIP() << "/usr/bin/python3 has no mutagen";
        // TIT2 and COMM are the ID3 title and comment frames.
        const QJsonObject frames = tags[QLatin1String("id3")][QLatin1String("frames")].toObject();
        EXPECT_EQ(frames[QLatin1String("TIT2")].toArray()[0].toString(), QStringLiteral("Accepted ") + name);
        EXPECT_EQ(frames[QLatin1String("COMM")].toArray()[0].toString(), QStringLiteral("via form"));
    }
}

// Same For All holds within one Apply: each Apply runs inside a fresh top macro, so applying the
// macro again asks again.
TEST(MacroFormQueue, RememberedAnswersLastOneApply)
{
    Upstairs up;
    ScriptedHost host;
    RunningQueue q;
    SetQueue(&q.queue);
    RegisterQueueRunner();
    TempDir dir;
    FakeWindow window;
    int64_t now = 0;
    MacroForm().SetWindow(&window);
    MacroForm().SetClock([&now] { return now; });

    QList<CMediaFile *> files = {openRead(dir.copyFixture("tagged.mp3", "one.mp3")),
                                 openRead(dir.copyFixture("tagged.mp3", "two.mp3"))};
    host.selection = files;
    const PPtr macro = CreatePreset(TypeMacro, FlagNoConfirmation, "", 0, "Ask once", "");
    // The 0x1 flag turns Same For All on by default for this form.
    macro->AddChild(TypeForm, "Ask", QStringLiteral("1 7 x\f"), 0, "", 0x1);
    int apply = 0;
    for (const QString &comment : {QStringLiteral("first"), QStringLiteral("second")}) {
        SCOPED_TRACE(comment.toStdString());
        macro->Apply(macro);
        ASSERT_TRUE(pumpUntil([&] { return window.visible; }));
        window.nextInputs = {{FieldComment, comment, false, true}};
        now += 1000;
        MacroForm().Finish(FormAccept, false);
        // Waits until no queue work is busy and the broker holds no file, so the next Apply starts
        // fresh.
        ASSERT_TRUE(pumpUntil([&] { return q.queue.CountBusy() == 0 && !MacroForm().file(); }));
        ASSERT_TRUE(q.idle());
        // One new form per Apply answers for both files.
        EXPECT_EQ(window.shown.size(), ++apply); // one form for both files
        for (CMediaFile *file : files)
            EXPECT_EQ(file->GetField(FieldComment), comment);
    }
    MacroForm().SetWindow(nullptr);
    MacroForm().SetClock(nullptr);
    UnregisterQueueRunner();
    SetQueue(nullptr);
    for (CMediaFile *file : files)
        forget(file);
}

} // namespace

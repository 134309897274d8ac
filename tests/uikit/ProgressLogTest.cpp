// The progress log and the simple log: the cancel rules, the bars, and text from worker threads
// that never waits for the UI thread.
#include "uikit/DlgProgressLog.h"
#include "uikit/DlgSimpleLog.h"
#include "uikit/QueuedText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>

using namespace MiscMFC;

namespace {

// Runs the UI thread's events until `done` holds or two seconds pass.
template <class F> bool pumpUntil(F done)
{
    // The deadline is two seconds from here; each pass handles events for at most 20 ms before
    // `done` is checked again, so a condition that turns true is seen soon and one that never does
    // fails the test instead of hanging it.
    QDeadlineTimer deadline(2000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString logText(const QWidget &dialog)
{
    // Reads the progress log's text through the child's object name, since the test holds no
    // pointer to the text widget.
    return dialog.findChild<QPlainTextEdit *>(QStringLiteral("c1200"))->toPlainText();
}

QString buttonText(const QWidget &dialog)
{
    // The dialog's one button, whose label the tests read to tell a running dialog (Cancel) from a
    // finished one (Close).
    return dialog.findChild<QPushButton *>(QStringLiteral("c2"))->text();
}

// The numbers of the lines that start with `prefix`, in the order the log holds them.
std::vector<int> numbered(const QString &text, const QString &prefix)
{
    std::vector<int> numbers;
    // SkipEmptyParts drops the empty piece after the final newline; for the line "w17" and prefix
    // "w", mid and toInt give 17.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(prefix))
            numbers.push_back(line.mid(prefix.size()).toInt());
    return numbers;
}

std::vector<int> upTo(int count)
{
    // Yields 0, 1, ..., count - 1, which is what numbered returns when each line of one source
    // arrived exactly once and in order.
    std::vector<int> numbers(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = i;
    return numbers;
}

// The simple log's window, as the application lists it; null before the first line.
QWidget *logWindow()
{
    // The simple log owns its window, so the tests find it among the application's top-level
    // widgets by object name.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QStringLiteral("SimpleLogWindow"))
            return window;
    return nullptr;
}

// What the simple log's window shows; empty before it exists.
QString shownText()
{
    const QWidget *window = logWindow();
    // Either lookup may find nothing, and then the result is an empty string, which lets pumpUntil
    // poll this before the window exists.
    const auto *edit = window ? window->findChild<QPlainTextEdit *>() : nullptr;
    return edit ? edit->toPlainText() : QString();
}

} // namespace

TEST(ProgressLog, CancelRules)
{
    // Each case gives the inputs to decideCancel, the answer the question returns, the step
    // expected and whether the question must be asked at all.
    struct Case {
        const char *name;
        bool finished, closable, answer;
        CancelStep expected;
        bool asks;
    };
    const Case cases[] = {
        {"running, not closable, Yes: stays to be read", false, false, true, CancelStep::MarkFinished, true},
        {"running, closable, Yes: closes", false, true, true, CancelStep::Close, true},
        {"running, No: nothing", false, false, false, CancelStep::Nothing, true},
        {"running, closable, No: nothing", false, true, false, CancelStep::Nothing, true},
        {"finished: closes without asking", true, false, false, CancelStep::Close, false},
        {"finished, closable: closes without asking", true, true, false, CancelStep::Close, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // decideCancel gets the question as a callback, so it can ask only when it needs an
        // answer; the lambda counts the calls.
        EXPECT_EQ(decideCancel(c.finished, c.closable,
                               [&] {
                                   ++asked;
                                   return c.answer;
                               }),
                  c.expected);
        // A running dialog asks exactly once; a finished one must close without asking, so the
        // count stays 0.
        EXPECT_EQ(asked, c.asks ? 1 : 0);
    }
}

TEST(ProgressLog, CancelOnTheWindow)
{
    int asked = 0;
    bool answer = true;
    // The second constructor argument stands in for the question box, so the test answers Yes or
    // No without a modal window; it also checks the question's wording.
    CDlgProgressLog dialog(nullptr, [&](QWidget *, const QString &question) {
        EXPECT_EQ(question, QStringLiteral("Are you sure you want to cancel?"));
        ++asked;
        return answer;
    });

    // Not closable: the first Yes stops the work and leaves the log to be read.
    dialog.Start(QStringLiteral("Audio File Encoder"), false);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Audio File Encoder"));
    // A No leaves everything as it was: the dialog stays running, visible, and its button keeps
    // Cancel.
    answer = false;
    dialog.reject();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isFinished());
    EXPECT_EQ(buttonText(dialog), QStringLiteral("Cancel"));
    answer = true;
    dialog.reject();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isFinished());
    // After the cancel PumpMessage returns false, which is how work running on the UI thread sees
    // that it must stop.
    EXPECT_FALSE(dialog.PumpMessage()); // the work on the UI thread learns of it
    EXPECT_EQ(buttonText(dialog), QStringLiteral("Close"));
    dialog.reject(); // Close: no second question
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(dialog.isVisible());

    // Restarted and finished: Close closes at once.
    dialog.Start(QStringLiteral("Again"), false);
    // Start on the same object sets it back to running, so the button reads Cancel again.
    EXPECT_FALSE(dialog.isFinished());
    EXPECT_EQ(buttonText(dialog), QStringLiteral("Cancel"));
    dialog.Finish(QStringLiteral("Done"), QStringLiteral("Close"));
    dialog.reject();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(dialog.isVisible());

    // Closable: the first Yes closes.
    dialog.Start(QStringLiteral("Advanced Playlists Generator"), true);
    // With the closable flag, a running dialog's Yes hides it at once instead of only marking it
    // finished; asked rises to 3.
    dialog.reject();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressLog, BarsScaleToAByte)
{
    struct Case {
        int done, total;
        uint8_t expected;
    };
    // Expected values are done * 255 / total, truncated and clamped: 5 of 10 is 127.5 cut to 127
    // and 1 of 3 is 85; a zero total gives 0, more than total gives 255, a negative count gives 0,
    // and two billion of two billion gives 255 although 2000000000 * 255 does not fit in an int.
    const Case cases[] = {{0, 10, 0}, {5, 10, 127},  {10, 10, 255}, {1, 3, 85},
                          {7, 0, 0},  {11, 10, 255}, {-4, 10, 0},   {2000000000, 2000000000, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        EXPECT_EQ(CDlgProgressLog::scaled(c.done, c.total), c.expected);
    }
    // A worker's count shows on its bar at the timer's step.
    CDlgProgressLog dialog;
    dialog.Start(QStringLiteral("Work"), false);
    auto *bar0 = dialog.findChild<QProgressBar *>(QStringLiteral("c1199"));
    auto *bar1 = dialog.findChild<QProgressBar *>(QStringLiteral("c1202"));
    ASSERT_TRUE(bar0 && bar1);
    // The first argument picks the bar: bar 1 gets 1 of 3, which scales to 85, while index 2 names
    // no bar and must change nothing.
    dialog.SetProgress(1, 1, 3);
    dialog.SetProgress(2, 1, 1); // no such bar: nothing changes
    // Bar values move only at the dialog's timer step, so the test pumps until bar 1 reaches 85
    // and then checks that bar 0 kept 0.
    ASSERT_TRUE(pumpUntil([&] { return bar1->value() == 85; })) << bar1->value();
    EXPECT_EQ(bar0->value(), 0);
}

TEST(ProgressLog, ValuesShowAtTheTimerAndFinishShowsAtOnce)
{
    CDlgProgressLog dialog;
    dialog.Start(QStringLiteral("Work"), false);
    auto *bar0 = dialog.findChild<QProgressBar *>(QStringLiteral("c1199"));
    auto *bar1 = dialog.findChild<QProgressBar *>(QStringLiteral("c1202"));
    auto *status = dialog.findChild<QLabel *>(QStringLiteral("c1201"));
    ASSERT_TRUE(bar0 && bar1 && status);
    EXPECT_EQ(bar0->maximum(), 255);
    dialog.SetProgress(0, 10, 10);
    dialog.SetStatusText(QStringLiteral("half way"));
    // SetProgress and SetStatusText only stage their values; bar and label keep 0 and Ready until
    // the timer applies them.
    EXPECT_EQ(bar0->value(), 0); // not before the timer's step
    EXPECT_EQ(status->text(), QStringLiteral("Ready"));

    // Finish applies at once without waiting for the timer: both bars full, status and button text
    // set, and the dialog marked finished.
    dialog.Finish(QStringLiteral("All done"), QStringLiteral("Close"));
    EXPECT_EQ(bar0->value(), 255);
    EXPECT_EQ(bar1->value(), 255);
    EXPECT_EQ(status->text(), QStringLiteral("All done"));
    EXPECT_EQ(buttonText(dialog), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.isFinished());

    // Lines still arrive after Finish, and the CRLF ending reaches the log as a single newline.
    dialog.Log(QStringLiteral("kept\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return logText(dialog).contains(QStringLiteral("kept")); }));
    // Restart sets both bars to 0 and the button back to Cancel but keeps the log's text; the bars
    // are polled since the reset need not show before events run.
    dialog.Restart();
    EXPECT_TRUE(pumpUntil([&] { return bar0->value() == 0 && bar1->value() == 0; })) << bar0->value();
    EXPECT_EQ(buttonText(dialog), QStringLiteral("Cancel"));
    EXPECT_EQ(logText(dialog), QStringLiteral("kept\n"));
}

TEST(ProgressLog, LogTextIsNeverAFormat)
{
    CDlgProgressLog dialog;
    dialog.Start(QStringLiteral("Work"), false);
    // Percent and placeholder sequences that printf or QString::arg would expand must come out
    // exactly as written.
    const QString tricky = QStringLiteral("100%s %n %d %1 file.mp3\r\n");
    dialog.Log(tricky);
    ASSERT_TRUE(pumpUntil([&] { return !logText(dialog).isEmpty(); }));
    EXPECT_EQ(logText(dialog), QStringLiteral("100%s %n %d %1 file.mp3\n"));
}

TEST(ProgressLog, AWorkerAndTheUiThreadLogTogether)
{
    CDlgProgressLog dialog;
    dialog.Start(QStringLiteral("Work"), false);
    constexpr int kWorkerLines = 10000;
    constexpr int kUiLines = 500;
    // The worker logs, fills bar 0 and finishes without handling any events of its own.
    std::thread worker([&] {
        for (int i = 0; i < kWorkerLines; ++i)
            dialog.Log(QStringLiteral("w%1\r\n").arg(i));
        dialog.SetProgress(0, 1, 1);
        dialog.Finish(QStringLiteral("worker done"), QStringLiteral("Close"));
    });
    // The UI thread logs at the same time and handles events every 50 lines, so the two sources'
    // lines interleave in the log.
    for (int i = 0; i < kUiLines; ++i) {
        dialog.Log(QStringLiteral("u%1\r\n").arg(i));
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    // The UI thread waits for the worker without handling a single event: a worker that
    // waited for the UI thread would never end.
    worker.join();
    // isFinished is already true right after the join, before any event runs; the button label and
    // the log text are polled below.
    EXPECT_TRUE(dialog.isFinished());
    ASSERT_TRUE(pumpUntil([&] {
        return buttonText(dialog) == QStringLiteral("Close") &&
               logText(dialog).count(QLatin1Char('\n')) >= kWorkerLines + kUiLines;
    }));
    const QString text = logText(dialog);
    EXPECT_EQ(numbered(text, QStringLiteral("w")), upTo(kWorkerLines));
    EXPECT_EQ(numbered(text, QStringLiteral("u")), upTo(kUiLines));
    // The exact newline count shows no line was lost or doubled, and each source's numbers show
    // its lines kept their order.
    EXPECT_EQ(text.count(QLatin1Char('\n')), kWorkerLines + kUiLines);
    EXPECT_EQ(dialog.findChild<QProgressBar *>(QStringLiteral("c1199"))->value(), 255);
}

TEST(ProgressLog, ACancelAfterAWorkersRestartStaysGiven)
{
    CDlgProgressLog dialog(nullptr, [](QWidget *, const QString &) { return true; });
    dialog.Start(QStringLiteral("Audio File Encoder"), false);
    dialog.Finish(QStringLiteral("first request done"), QStringLiteral("Close"));
    // Restart runs on another thread, so the window hears of it only through an event still
    // waiting; isFinished already reads false.
    std::thread([&] { dialog.Restart(); }).join(); // the next request starts
    EXPECT_FALSE(dialog.isFinished());
    dialog.reject(); // the user cancels it before the window has heard of the restart
    EXPECT_TRUE(dialog.isFinished());
    // Delivering the queued restart afterwards must not undo the cancel: the dialog stays
    // finished, shows Close and stays visible because it is not closable.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isFinished());
    EXPECT_EQ(buttonText(dialog), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(ProgressLog, AutoDeleteEndsTheDialogAtItsClose)
{
    // QPointer clears itself when the dialog is deleted, which is how the test sees the
    // auto-delete happen.
    QPointer<CDlgProgressLog> owner = new CDlgProgressLog;
    owner->SetAutoDelete();
    owner->Start(QStringLiteral("Work"), true);
    owner->Finish(QString(), QStringLiteral("Close"));
    owner->Log(QStringLiteral("late line\r\n")); // dropped with the dialog, not delivered to it
    owner->reject();
    // Runs the pending deferred deletion now, so the dialog is gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owner.isNull());
    // Any events left from before the deletion run here, after the dialog is gone.
    QCoreApplication::processEvents();
}

TEST(SimpleLog, ClosingHidesAndEmptiesItAndTheNextLineShowsItAgain)
{
    CDlgSimpleLog log(QStringLiteral("Macros Output"));
    // No window exists until a line is added; the constructor only stores the title.
    EXPECT_EQ(logWindow(), nullptr);
    log.AddLine(QStringLiteral("first"));
    log.AddLine(QStringLiteral("second"));
    // Lines reach the window through the event loop, so both its appearance and its text are
    // polled; each added line ends with a newline.
    ASSERT_TRUE(pumpUntil([&] { return logWindow() && logWindow()->isVisible(); }));
    EXPECT_EQ(logWindow()->windowTitle(), QStringLiteral("Macros Output"));
    ASSERT_TRUE(pumpUntil([&] { return shownText() == QStringLiteral("first\nsecond\n"); }));

    // Closing hides and empties the window, but the window object stays, since logWindow still
    // finds it.
    logWindow()->close();
    EXPECT_FALSE(logWindow()->isVisible());
    EXPECT_TRUE(shownText().isEmpty());

    // The next line shows the same window again, holding only the new text.
    log.AddLine(QStringLiteral("new"));
    ASSERT_TRUE(pumpUntil([&] { return logWindow()->isVisible(); }));
    EXPECT_EQ(shownText(), QStringLiteral("new\n"));
}

TEST(SimpleLog, ClearAndCopy)
{
    CDlgSimpleLog log(QStringLiteral("Macros Output"));
    log.AddLine(QStringLiteral("one"));
    ASSERT_TRUE(pumpUntil([&] { return !shownText().isEmpty(); }));
    // The Copy and Clear actions are found by object name on the window.
    QAction *copy = logWindow()->findChild<QAction *>(QStringLiteral("Copy"));
    QAction *clear = logWindow()->findChild<QAction *>(QStringLiteral("Clear"));
    ASSERT_TRUE(copy && clear);
    copy->trigger();
    // Copy puts the whole shown text, trailing newline included, on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\n"));
    clear->trigger();
    EXPECT_TRUE(shownText().isEmpty());
    EXPECT_TRUE(logWindow()->isVisible()); // Clear only empties
}

TEST(SimpleLog, LinesFromAWorkerKeepTheirOrderBesideTheUiThreads)
{
    CDlgSimpleLog log(QStringLiteral("Macros Output"));
    constexpr int kLines = 2000;
    // 2000 lines from a worker and 200 from the UI thread go into the same log at once.
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            log.AddLine(QStringLiteral("w%1").arg(i));
    });
    for (int i = 0; i < 200; ++i)
        log.AddLine(QStringLiteral("u%1").arg(i));
    worker.join();
    // The order of each source is checked only once all 2200 lines are shown.
    ASSERT_TRUE(pumpUntil([&] { return shownText().count(QLatin1Char('\n')) == kLines + 200; }));
    EXPECT_EQ(numbered(shownText(), QStringLiteral("w")), upTo(kLines));
    EXPECT_EQ(numbered(shownText(), QStringLiteral("u")), upTo(200));
}

TEST(QueuedText, AFloodIsDeliveredInBoundedPiecesCutAtLineBreaks)
{
    struct Case {
        const char *name;
        QString text;
        bool wholeLines; // every piece ends a line
    };
    QString lines;
    // Whole lines are added until the text is at least three pieces long, so at least three pieces
    // must come out.
    for (int i = 0; lines.size() < 3 * QueuedText::kPieceChars; ++i)
        lines += QStringLiteral("line %1 of a long flood\n").arg(i);
    // A single line of 2 * kPieceChars + 5 characters has no break to cut at, so its pieces are
    // cut inside the line and only the size bound is checked.
    const Case cases[] = {
        {"many lines", lines, true},
        {"one line longer than a piece", QString(QueuedText::kPieceChars * 2 + 5, QLatin1Char('x')), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject window;
        QStringList pieces;
        QueuedText queued(&window, [&](const QString &piece) { pieces << piece; });
        queued.add(c.text);
        // Pieces reach the callback only as events are processed, so the test pumps until their
        // joined length matches the text.
        ASSERT_TRUE(pumpUntil([&] { return pieces.join(QString()).size() == c.text.size(); }));
        EXPECT_GE(pieces.size(), 3);
        // Joined in order the pieces give the text back exactly, and none may be longer than
        // kPieceChars.
        EXPECT_EQ(pieces.join(QString()), c.text);
        for (const QString &piece : pieces) {
            EXPECT_LE(piece.size(), QueuedText::kPieceChars);
            if (c.wholeLines) {
                EXPECT_TRUE(piece.endsWith(QLatin1Char('\n')));
            }
        }
    }
}

TEST(QueuedText, DiscardDropsWhatWaits)
{
    QObject window;
    QStringList pieces;
    QueuedText queued(&window, [&](const QString &piece) { pieces << piece; });
    queued.add(QStringLiteral("dropped\n"));
    // discard drops text added but not yet delivered; text added afterwards is still delivered.
    queued.discard();
    queued.add(QStringLiteral("kept\n"));
    ASSERT_TRUE(pumpUntil([&] { return !pieces.isEmpty(); }));
    // One more round of events shows that nothing else, such as the discarded line, arrives later.
    QCoreApplication::processEvents();
    EXPECT_EQ(pieces, QStringList{QStringLiteral("kept\n")});
}

// The macro form window with the real broker: what a Form step shows, and what Enter, the check
// boxes and the menu bar do.
#include "presets/ui/MacroFormWindow.h"
#include "presets/MacroForm.h"

#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace Presets;

namespace {

bool pumpUntil(const std::function<bool()> &done)
{
    // The broker's RunForm is blocked on a worker thread meanwhile, so this thread keeps
    // processing events in 10 ms slices while it waits, and gives up with false after 10 seconds.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QCheckBox *checkBox(QWidget &window, const QString &text)
{
    // Matches the exact label text and returns nullptr when none matches, which is why callers
    // assert before clicking.
    for (QCheckBox *box : window.findChildren<QCheckBox *>())
        if (box->text() == text)
            return box;
    return nullptr;
}

// The menu bar's "Same For All Files" command, whichever mark it shows.
QAction *sameForAll(QWidget &window)
{
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text().endsWith(QLatin1String("] Same For All Files")))
            return action;
    return nullptr;
}

TEST(MacroFormWindow, ShowsTheFieldsAndAcceptsWithEnter)
{
    TempDir dir;
    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(dir.copyFixture("tagged.mp3", "song.mp3"));
    ASSERT_TRUE(file);
    file->UpdateFileInfo();
    file->ReadTags(true);
    CMacroForm broker;
    int64_t now = 0;
    // The broker reads a clock the test moves by hand; it stays at 0 until just before the second
    // Enter.
    broker.SetClock([&now] { return now; });
    CMacroFormWindow window(nullptr, broker);
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Macro Form"));

    // The note's <artist> shows expanded from the file's tags, while the "<artist> live" entry
    // keeps its raw text in its edit and is written expanded, as Tagged Artist live, only on
    // accept.
    const PPtr form = CreatePreset(
        TypeForm, 0,
        QStringLiteral(
            "0 0 Fill in <artist>\f1 2 <title>\f1 7 <comment>\f2 4 <artist> live\f3 5 <genre>\nRock\nPop\f"),
        0, "Ask", "");
    // RunForm blocks until the form is answered, so it runs on another thread while this one
    // drives the window.
    std::future<int> result =
        std::async(std::launch::async, [&] { return broker.RunForm(form, file, PPtr()); });
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Macro Form: Ask"));
    bool noteShown = false;
    for (QLabel *l : window.findChildren<QLabel *>())
        noteShown = noteShown || l->text() == QLatin1String("Fill in Tagged Artist");
    EXPECT_TRUE(noteShown);
    const QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    QLineEdit *name = nullptr, *title = nullptr, *comment = nullptr, *expression = nullptr;
    // Edits are told apart by content: the single disabled edit is the file name, the others by
    // their tag-filled or literal text.
    for (QLineEdit *edit : edits) {
        if (!edit->isEnabled())
            name = edit;
        else if (edit->text() == QLatin1String("Tagged Title"))
            title = edit;
        else if (edit->text() == QLatin1String("Tagged comment"))
            comment = edit;
        else if (edit->text() == QLatin1String("<artist> live"))
            expression = edit;
    }
    ASSERT_TRUE(name && title && comment && expression);
    EXPECT_EQ(name->text(), QStringLiteral("song"));
    auto *list = window.findChild<QComboBox *>();
    ASSERT_TRUE(list);
    // Three items with Jazz first and Pop last, though the form itself lists only Rock and Pop.
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Jazz"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("Pop"));
    bool editButton = false;
    for (QPushButton *b : window.findChildren<QPushButton *>())
        editButton = editButton || b->text() == QLatin1String("Edit");
    EXPECT_TRUE(editButton);

    // Unchecked, the comment is greyed and will not be written.
    ASSERT_TRUE(checkBox(window, "Comment"));
    checkBox(window, "Comment")->click();
    EXPECT_FALSE(comment->isEnabled());
    title->setText(QStringLiteral("Typed title"));
    comment->setText(QStringLiteral("not written"));
    list->setEditText(QStringLiteral("Pop"));

    QAction *same = sameForAll(window);
    ASSERT_TRUE(same);
    same->trigger();
    EXPECT_EQ(same->text(), QStringLiteral("[x] Same For All Files"));
    // The second trigger clears the mark again, so the form is accepted with the command off.
    same->trigger();
    EXPECT_EQ(same->text(), QStringLiteral("[ ] Same For All Files"));

    // An Enter that arrives with the form does not answer it.
    QTest::keyClick(&window, Qt::Key_Return);
    // broker.file() still returning the file shows the form is still pending after that first
    // Enter.
    EXPECT_EQ(broker.file(), file);
    // Advancing the fake clock by 1000 makes the next Enter count as an answer.
    now = 1000;
    QTest::keyClick(&window, Qt::Key_Return);
    // get() waits for the worker thread, which returns once the window has taken the accepting
    // Enter.
    EXPECT_EQ(result.get(), FormAccept);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Typed title"));
    EXPECT_EQ(file->GetField(FieldComment), QStringLiteral("Tagged comment"));
    EXPECT_EQ(file->GetField(FieldAlbum), QStringLiteral("Tagged Artist live"));
    EXPECT_EQ(file->GetField(FieldGenre), QStringLiteral("Pop"));
    // The map is a process-wide instance, so the file is removed from it before the temporary
    // directory goes.
    CMediaFileMap::instance().RemoveFile(file);
}

TEST(MacroFormWindow, EscapeSkipsAndGoingAwaySkips)
{
    TempDir dir;
    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(dir.copyFixture("tagged.mp3", "song.mp3"));
    file->UpdateFileInfo();
    file->ReadTags(true);
    CMacroForm broker;
    int64_t now = 0;
    broker.SetClock([&now] { return now; });
    const PPtr form = CreatePreset(TypeForm, 0, QStringLiteral("1 2 <title>\f"), 0, "", "");
    // Declared outside the block so the future outlives the window and can be read after the
    // window is destroyed.
    std::future<int> second;
    {
        CMacroFormWindow window(nullptr, broker);
        std::future<int> result =
            std::async(std::launch::async, [&] { return broker.RunForm(form, file, PPtr()); });
        ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
        // As with Enter, the clock is moved first so the Escape is taken as an answer.
        now = 1000;
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(result.get(), FormSkip);

        // The second run starts inside the block so that the window's destructor at the closing
        // brace is what answers it.
        second = std::async(std::launch::async, [&] { return broker.RunForm(form, file, PPtr()); });
        ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
        // The window going away (the program closing) answers the open form.
    }
    EXPECT_EQ(second.get(), FormSkip);
    // Besides answering, the window's destruction leaves the broker with no window.
    EXPECT_EQ(broker.window(), nullptr);
    CMediaFileMap::instance().RemoveFile(file);
}

} // namespace

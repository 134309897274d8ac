// The main window built by main()'s own start (ProgramRun, which puts ProgramStart between the
// program-wide objects and the application object): every hook and registry the panes and the
// layers call through is filled, and the features behind the ones that were once left empty
// work in that window.
#include "app/AppPlintor.h"
#include "app/CdAudioDrives.h"
#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/OptionsServices.h"
#include "app/ProgramObjects.h"
#include "app/SettingDefaults.h"
#include "app/StartUpCheck.h"
#include "platform/FaultPlans.h"
#include "platform/browser/PageEngine.h"

#include "HttpTestServer.h"
#include "InfoPaneProbe.h"
#include "QueueIdle.h"
#include "ProgramAsMain.h"
#include "TempDir.h"
#include "actions/QueueThread.h"
#include "platform/process/HookTable.h"
#include "UserFolders.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaServices.h"
#include "media/OperationServices.h"
#include "media/WebLookups.h"
#include "presets/FavoriteOps.h"
#include "presets/GeneratorLog.h"
#include "presets/PresetDescriptions.h"
#include "presets/PresetHost.h"
#include "presets/PresetTrees.h"
#include "presets/builtin/BuiltInPresets.h"
#include "presets/ui/DlgAdvancedPlaylistsGen.h"
#include "presets/ui/DlgFindReplace.h"
#include "presets/ui/PanelServices.h"
#include "presets/ui/PresetEditorHooks.h"
#include "presets/ui/PanelPresets.h"
#include "presets/ui/DlgPresetEditor.h"
#include "presets/ui/DlgPresets.h"
#include "presets/ui/PresetMenus.h"
#include "presets/ui/PresetTreeModel.h"
#include "presets/ExportTable.h"
#include "settings/Preset.h"
#include "uikit/WndBar.h"
#include "settings/VarMap.h"
#include "transcoding/Converter.h"
#include "transcoding/ConverterHost.h"
#include "transcoding/WmaBackend.h"
#include "transcoding/ui/DlgConvertEncoder.h"
#include "uikit/DlgSimpleLog.h"
#include "uikit/FolderBrowser.h"
#include "uikit/OptionsTab.h"
#include "views/filelist/CdDrives.h"
#include "views/filelist/DlgExportList.h"
#include "views/shared/EditorLink.h"
#include "views/filelist/FileListModel.h"
#include "views/info/InfoPaneState.h"
#include "views/filelist/ListDrop.h"
#include "views/filelist/PlaylistReader.h"
#include "views/info/ViewDyn.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/ViewFiles.h"
#include "views/player/ViewPlayer.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/expressioneditor/ExpressionEdit.h"

#include <QDeadlineTimer>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {

// Takes the addresses the program hands to the desktop (the browser, the help pages).
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Answers the menus and dialogs the program opens in turn, as a user would: each step waits
// until its window is the one in front, then acts on it. Steps run from a timer, so also inside
// the nested event loops of menus and modal dialogs.
class UiSteps {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit UiSteps(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A step whose window never comes must not hold the test: everything open is
            // closed, and the test sees the steps unfinished.
            if (m_clock.elapsed() > kGiveUpMs) {
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
                else if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    dialog->reject();
                return;
            }
            if (m_next < m_steps.size() && m_steps[m_next].ready()) {
                // Acted on from a timer of its own: an act that opens a menu or a dialog runs
                // an event loop, in which this timer must keep firing (Qt holds a timer back
                // while its own handler runs).
                const size_t step = m_next++;
                QTimer::singleShot(0, [this, step] { m_steps[step].act(); });
            }
        });
        m_timer.start(20);
    }
    bool done() const { return m_next == m_steps.size(); }
    size_t reached() const { return m_next; }

private:
    static constexpr int kGiveUpMs = 20000;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

QMenu *frontMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    if (menu)
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

// Opens the sub-menu of the front menu named `item` (by keyboard, as menus are used).
UiSteps::Step openSubMenu(const QString &item)
{
    return {[item] { return actionNamed(frontMenu(), item) != nullptr; },
            [item] {
                QMenu *menu = frontMenu();
                menu->setActiveAction(actionNamed(menu, item));
                QTest::keyClick(menu, Qt::Key_Right);
            }};
}

// Chooses `item` of the front menu, once a menu holding it is in front.
UiSteps::Step chooseItem(const QString &item)
{
    return {[item] { return actionNamed(frontMenu(), item) != nullptr; },
            [item] {
                QMenu *menu = frontMenu();
                menu->setActiveAction(actionNamed(menu, item));
                QTest::keyClick(menu, Qt::Key_Return);
            }};
}

template <class Window> UiSteps::Step onModal(std::function<void(Window &)> act)
{
    return {[] { return qobject_cast<Window *>(QApplication::activeModalWidget()) != nullptr; },
            [act] { act(*qobject_cast<Window *>(QApplication::activeModalWidget())); }};
}

UiSteps::Step answerYes()
{
    return onModal<QMessageBox>([](QMessageBox &box) { box.button(QMessageBox::Yes)->click(); });
}

class StartUp : public ProgramAsMainTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startAsMain(m_music.path()));
        m_editor = qobject_cast<CViewEdit *>(m_frame->pane(CMainFrame::Pane::Editor));
        m_info = qobject_cast<CViewDyn *>(m_frame->pane(CMainFrame::Pane::Info));
        ASSERT_TRUE(m_editor && m_info);
        DesktopOpener::g_openInstead = [this](const QUrl &url) {
            m_urls.open(url);
            return true;
        };
    }
    void TearDown() override
    {
        DesktopOpener::g_openInstead = nullptr;
        stopAsMain();
    }
    // The CD drives the start-up registered for the file list, found where the list finds them.
    static CdAudioDrives *startDrives() { return dynamic_cast<CdAudioDrives *>(CdAudio::drives()); }
    // Lists copies of fixtures and selects them all; their media files in list order.
    std::vector<CMediaFile *> listAndSelect(const QStringList &fixtures)
    {
        QStringList paths;
        int n = 0;
        for (const QString &fixture : fixtures)
            paths << m_dir.copyFixture(fixture, QStringLiteral("f%1.%2").arg(n++).arg(QFileInfo(fixture).suffix()));
        m_list->AddChosenPaths(paths);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_list->fileModel().rowCount() == int(paths.size()); }, 10000));
        // The editor takes only files whose tags were read.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < m_list->fileModel().rowCount(); ++row)
                    if (!m_list->GetItemFile(row)->HasFlag(CMediaFile::FlagRead))
                        return false;
                return true;
            },
            10000));
        m_list->SelectAll(false);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m_frame->hooks().editorSelection().size() == paths.size(); }, 10000));
        std::vector<CMediaFile *> files;
        for (int row = 0; row < m_list->fileModel().rowCount(); ++row)
            files.push_back(m_list->GetItemFile(row));
        return files;
    }
    // The picture of an MP3 as TagLib reads it from disk, once the file's save has run.
    static QByteArray pictureOnDisk(CMediaFile *file)
    {
        EXPECT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
        if (file->HasFlag(CMediaFile::FlagModified)) {
            EXPECT_TRUE(file->SaveChanges(true));
        }
        TagLib::MPEG::File mp3(QFile::encodeName(file->GetFilePath()).constData());
        TagLib::ID3v2::Tag *tag = mp3.ID3v2Tag();
        if (!tag || tag->frameList("APIC").isEmpty())
            return {};
        auto *frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(tag->frameList("APIC").front());
        return frame ? QByteArray(frame->picture().data(), int(frame->picture().size())) : QByteArray();
    }
    UserFolders m_folders;
    TempDir m_music;
    TempDir m_dir;
    CViewEdit *m_editor = nullptr;
    CViewDyn *m_info = nullptr;
    UrlRecorder m_urls;
};

} // namespace

// Every hook of the window and its panes and every registry the layers call up through, as the
// program's own start-up check walks them (each hooks struct by its own table; a member missing
// from its table does not compile): the start-up fills every required one, each member is listed
// once, and the window's start refuses to run otherwise.
TEST_F(StartUp, FillsEveryHookAndEveryRegistryTheLayersCallUpThrough)
{
    CdAudioDrives *drives = startDrives();
    ASSERT_NE(drives, nullptr);
    const StartUpCheck::Report report = StartUpCheck::run(m_run->objects(), *drives, *m_frame);
    EXPECT_TRUE(report.unfilled.isEmpty()) << "left empty by the start-up: " << qPrintable(report.unfilled.join(", "));
    EXPECT_TRUE(report.duplicate.isEmpty()) << "listed twice: " << qPrintable(report.duplicate.join(", "));
    // The hooks of the frame, its four panes, the program-wide objects, seven service structs, 35
    // registration points and every command of the dispatch table.
    EXPECT_GT(report.checked, 35 + int(CommandTable::dispatchIds().size()));
}

// A hook the start-up leaves empty is named by the check, and the program's start refuses to
// run without it: the hooks of the parts the window makes and of the program-wide objects alike,
// the queue the window, the list and the presets run their work on, and the handler of every
// command the menus and keys dispatch.
TEST_F(StartUp, AnEmptiedHookIsNamedAndTheStartRefused)
{
    CdAudioDrives *drives = startDrives();
    ASSERT_NE(drives, nullptr);
    drives->hooks().infoLookup = {};
    EXPECT_EQ(StartUpCheck::run(m_run->objects(), *drives, *m_frame).unfilled,
              QStringList{QStringLiteral("cdDrives.infoLookup")});
    m_run->objects().setErrorReporter({});
    EXPECT_EQ(StartUpCheck::run(m_run->objects(), *drives, *m_frame).unfilled,
              (QStringList{QStringLiteral("objects.reportError"), QStringLiteral("cdDrives.infoLookup")}));

    m_run->objects().setErrorReporter([](int) {});
    drives->hooks().infoLookup = [](const QString &) {};
    ASSERT_TRUE(StartUpCheck::run(m_run->objects(), *drives, *m_frame).isComplete());

    // Each registration the start-up makes once the frame has its panes, taken back, is named.
    CQueueThread &queue = m_run->objects().queue();
    const CommandRouter::Handler about = [](uint32_t) {};
    const struct {
        const char *named;
        std::function<void()> takeBack;
        std::function<void()> makeAgain;
    } registrations[] = {
        {"MainFrame queue", [&] { m_frame->setQueue(nullptr); }, [&] { m_frame->setQueue(&queue); }},
        {"FileList queue", [&] { m_list->setQueue(nullptr); }, [&] { m_list->setQueue(&queue); }},
        {"Presets queue", [] { Presets::SetQueue(nullptr); }, [&] { Presets::SetQueue(&queue); }},
        {"PageEngine program", [] { PageEngine::setProgram(QString()); },
         [engine = PageEngine::program()] { PageEngine::setProgram(engine); }},
        {"command 57664 (About Plintor...)",
         [&] { m_frame->commands().setHandler(CommandTable::kAppAbout, {}); },
         [&] { m_frame->commands().setHandler(CommandTable::kAppAbout, about); }},
    };
    for (const auto &registration : registrations) {
        SCOPED_TRACE(registration.named);
        registration.takeBack();
        const QStringList named = StartUpCheck::run(m_run->objects(), *drives, *m_frame).unfilled;
        EXPECT_EQ(named.join(QLatin1Char('|')).toStdString(), registration.named);
        registration.makeAgain();
        EXPECT_TRUE(StartUpCheck::run(m_run->objects(), *drives, *m_frame).isComplete());
    }

    stopAsMain();
    ProgramRun::registerBuiltIns();
    m_run = std::make_unique<ProgramRun>(m_root, m_music.path());
    drives = startDrives();
    ASSERT_NE(drives, nullptr);
    drives->hooks().infoLookup = {};
    EXPECT_FALSE(m_run->open(QStringLiteral("/nonexistent-start-folder")));
}

// A hooks struct's table is checked against the struct: one member more or less than its table
// names does not compile, so no hook escapes the test above.
TEST(HookTable, CountsTheMembersOfAHooksStruct)
{
    struct Sample {
        std::function<void()> a;
        QString *b = nullptr;
        std::vector<std::function<void(int)>> c;
    };
    static_assert(HookTable::memberCount<Sample>() == 3);
    Sample sample;
    EXPECT_FALSE(HookTable::isFilled(sample.a));
    EXPECT_FALSE(HookTable::isFilled(sample.b));
    EXPECT_FALSE(HookTable::isFilled(sample.c));
    sample.a = [] {};
    sample.c.emplace_back([](int) {});
    EXPECT_TRUE(HookTable::isFilled(sample.a));
    EXPECT_TRUE(HookTable::isFilled(sample.c));
}

// Paste Picture: with a picture on the clipboard the command is offered under its name, in the
// cell menu too, and puts the picture on the selected files through the info pane.
TEST_F(StartUp, PastePictureGivesTheClipboardsPictureToTheSelection)
{
    const std::vector<CMediaFile *> files = listAndSelect({QStringLiteral("tone.mp3"), QStringLiteral("tone.mp3")});
    ASSERT_EQ(files.size(), 2u);
    QAction *paste = m_frame->commandAction(CommandTable::kEditPaste);
    ASSERT_NE(paste, nullptr);
    QGuiApplication::clipboard()->clear();
    m_frame->updateCommandStates();
    EXPECT_FALSE(paste->isEnabled()) << "no picture on the clipboard";

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
    m_frame->updateCommandStates();
    EXPECT_TRUE(paste->isEnabled());
    std::unique_ptr<QMenu> cellMenu(m_list->buildCellMenu(0, 1));
    ASSERT_NE(cellMenu, nullptr);
    QStringList texts;
    for (const QAction *action : cellMenu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Paste Picture"))) << texts.join('|').toStdString();

    m_frame->ExecuteCommand(CommandTable::kEditPaste);
    // The picture is made ready on a worker, then shown and put on the files.
    QDeadlineTimer taken(20000);
    const auto allHavePictures = [&files] {
        return std::all_of(files.begin(), files.end(), [](CMediaFile *file) {
            return file->HasFlag(CMediaFile::FlagHasPicture) && !QImage::fromData(pictureOnDisk(file)).isNull();
        });
    };
    while ((InfoPaneProbe::shownPage(*m_info) != PagePicture || !allHavePictures()) && !taken.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(InfoPaneProbe::shownPage(*m_info), PagePicture);
    for (CMediaFile *file : files) {
        SCOPED_TRACE(file->GetFilePath().toStdString());
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        const QImage stored = QImage::fromData(pictureOnDisk(file));
        ASSERT_FALSE(stored.isNull());
        const QColor colour = stored.pixelColor(4, 4); // stored as JPEG: near, not exact
        EXPECT_TRUE(colour.blue() > 200 && colour.red() < 50 && colour.green() < 50) << qPrintable(colour.name());
    }
    QGuiApplication::clipboard()->clear();
}

// Online Info (Alt+W) opens the maker's search for the first selected file's artist and album,
// at the address setting 70008 holds when the command runs.
TEST_F(StartUp, OnlineInfoOpensTheMakersSiteFromItsSetting)
{
    const std::vector<CMediaFile *> files = listAndSelect({QStringLiteral("tone.mp3")});
    ASSERT_EQ(files.size(), 1u);
    files[0]->SetField(FieldArtist, QStringLiteral("Band"));
    files[0]->SetField(FieldAlbum, QStringLiteral("Disc One"));
    m_frame->ExecuteCommand(32877);
    EXPECT_TRUE(m_urls.opened.isEmpty()) << "no maker's site is set by default";

    *m_root->GetStringById(70008) = QStringLiteral("https://mirror.example.org/");
    m_frame->ExecuteCommand(32877);
    EXPECT_EQ(InfoPaneProbe::shownPage(*m_info), PageWeb);
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_EQ(m_urls.opened.first().toString(),
              QStringLiteral("https://mirror.example.org/plintor/search?artist=Band&album=Disc+One"));
}

// F1 over the tag editor opens its own help page.
TEST_F(StartUp, HelpOverTheEditorOpensItsPage)
{
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
    m_editor->setFocus();
    QTest::keyClick(m_editor, Qt::Key_F1);
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_TRUE(m_urls.opened.first().isLocalFile());
    EXPECT_EQ(m_urls.opened.first().fileName(), QStringLiteral("edit.htm"));
}

// A picture dropped as a web address is fetched off the UI thread and given to the files it was
// dropped on; a failed fetch says why and changes nothing.
TEST_F(StartUp, APictureDroppedAsAWebAddressIsFetchedAndAttached)
{
    const std::vector<CMediaFile *> files = listAndSelect({QStringLiteral("tone.mp3")});
    ASSERT_EQ(files.size(), 1u);
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    TestRoute cover;
    cover.body = png;
    cover.contentType = "image/png";
    cover.delayMs = 300; // the window goes on meanwhile
    server.setRoute("/cover.png", cover);
    TestRoute missing;
    missing.status = 404;
    server.setRoute("/missing.png", missing);
    QSignalSpy status(m_list, &CViewFiles::statusText);

    const auto drop = [&](const QString &path) {
        QMimeData data;
        data.setUrls({QUrl(server.url(path))});
        const QPoint point = m_list->visualRect(m_list->model()->index(0, 1)).center();
        const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(point, possible, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_list->viewport(), &enter);
        QDragMoveEvent move(point, possible, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_list->viewport(), &move);
        QDropEvent dropped(point, possible, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_list->viewport(), &dropped);
        return dropped.isAccepted();
    };
    ASSERT_TRUE(drop(QStringLiteral("/missing.png")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant> &args : status)
                if (args.at(0).toString().startsWith(QStringLiteral("cannot fetch the picture")))
                    return true;
            return false;
        },
        10000));
    EXPECT_FALSE(files[0]->HasFlag(CMediaFile::FlagHasPicture));

    ASSERT_TRUE(drop(QStringLiteral("/cover.png")));
    EXPECT_FALSE(files[0]->HasFlag(CMediaFile::FlagHasPicture)) << "the drop returns before the fetch ends";
    ASSERT_TRUE(QTest::qWaitFor([&] { return files[0]->HasFlag(CMediaFile::FlagHasPicture); }, 10000));
    EXPECT_EQ(pictureOnDisk(files[0]), png);
}

// Find and Replace from a picked part of a cell's text opens with that part as its find text.
TEST_F(StartUp, FindAndReplaceFromAPickedPartStartsWithIt)
{
    listAndSelect({QStringLiteral("tone.mp3")});
    QString findText;
    QTimer::singleShot(0, [&findText] {
        auto *dialog = qobject_cast<CDlgFindReplace *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto *find = dialog->findChild<QLineEdit *>(QStringLiteral("FindText")))
            findText = find->text();
        dialog->reject();
    });
    m_list->hooks().findReplace(QStringLiteral("Best"), FieldTitle);
    EXPECT_EQ(findText, QStringLiteral("Best"));
}

// The program starts, stops and starts again in one process, as the tests here do: the second
// start's queue reads the files it lists (the first stop once left the queue stopping for good).
TEST_F(StartUp, StartsAgainInTheSameProcessAndReadsFiles)
{
    const std::vector<CMediaFile *> first = listAndSelect({QStringLiteral("tone.mp3")});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0]->HasFlag(CMediaFile::FlagRead));
    stopAsMain();

    ASSERT_NO_FATAL_FAILURE(startAsMain(m_music.path()));
    m_editor = qobject_cast<CViewEdit *>(m_frame->pane(CMainFrame::Pane::Editor));
    m_info = qobject_cast<CViewDyn *>(m_frame->pane(CMainFrame::Pane::Info));
    ASSERT_TRUE(m_editor && m_info);
    TempDir again;
    const QString path = again.copyFixture(QStringLiteral("tagged.mp3"));
    m_list->AddChosenPaths({path});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->fileModel().rowCount() == 1; }, 10000));
    CMediaFile *file = m_list->GetItemFile(0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->HasFlag(CMediaFile::FlagRead); }, 10000))
        << "the second start's queue read no file";
    EXPECT_FALSE(file->GetField(FieldTitle).isEmpty());
    EXPECT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
}

// Auto-Update redraws the state icons of the whole list.
TEST_F(StartUp, AutoUpdateRedrawsTheStateColumn)
{
    listAndSelect({QStringLiteral("tone.mp3"), QStringLiteral("tone.flac")});
    QSignalSpy changed(&m_list->fileModel(), &QAbstractItemModel::dataChanged);
    m_frame->ExecuteCommand(32993);
    bool wholeColumn = false;
    for (const QList<QVariant> &args : changed) {
        const auto from = args.at(0).value<QModelIndex>(), to = args.at(1).value<QModelIndex>();
        wholeColumn = wholeColumn || (from.row() == 0 && from.column() == 0 && to.row() == 1 && to.column() == 0);
    }
    EXPECT_TRUE(wholeColumn);
}

// Export Table's "Presets »": a saved export preset loads its style into the dialog.
TEST_F(StartUp, ExportTableLoadsItsSettingsFromAPreset)
{
    listAndSelect({QStringLiteral("tone.mp3")});
    ExportTable::Options black;
    black.styleName = QStringLiteral("Black");
    black.groupExpression = QStringLiteral("<year>");
    QString text;
    black.Exchange(text, true);
    const Presets::PPtr folder = Presets::GetPresetTrees()->GetCategoryFolder(Presets::TypeFindReplace, 0);
    ASSERT_TRUE(folder);
    folder->AddChild(Presets::TypeFindReplace, QStringLiteral("Black by year"), text, 0, QString(), 0);
    QString styleAfter;
    UiSteps steps({
        onModal<CDlgExportList>([](CDlgExportList &dialog) {
            for (QPushButton *button : dialog.findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Presets »"))
                    button->click();
        }),
        openSubMenu(QStringLiteral("Load Preset...")),
        chooseItem(QStringLiteral("Black by year")),
        answerYes(),
        onModal<CDlgExportList>([&styleAfter](CDlgExportList &dialog) {
            auto *styles = dialog.findChild<QComboBox *>(QStringLiteral("Styles"));
            ASSERT_NE(styles, nullptr);
            styleAfter = styles->currentText();
            dialog.reject();
        }),
    });
    m_frame->ExecuteCommand(32882);
    EXPECT_TRUE(steps.done()) << "stopped before step " << steps.reached();
    EXPECT_EQ(styleAfter, QStringLiteral("Black"));
}

// The Expression Editor's "Presets »" loads a stored rename expression into its edit box.
TEST_F(StartUp, ExpressionEditorLoadsAStoredExpression)
{
    listAndSelect({QStringLiteral("tone.mp3")});
    const Presets::PPtr folder = Presets::GetPresetTrees()->GetCategoryFolder(Presets::TypeSetAttribute, FieldFileName);
    ASSERT_TRUE(folder);
    folder->AddChild(Presets::TypeSetAttribute, QStringLiteral("By year"), QStringLiteral("<year> - <title>"),
                     FieldFileName, QString(), 0);
    QString textAfter;
    UiSteps steps({
        onModal<CDlgDynStringEditor>([](CDlgDynStringEditor &dialog) {
            auto *link = dialog.findChild<QLabel *>(QStringLiteral("PresetsLink"));
            ASSERT_NE(link, nullptr);
            ASSERT_TRUE(link->isVisible());
            emit link->linkActivated(QStringLiteral("#"));
        }),
        openSubMenu(QStringLiteral("Load Preset...")),
        chooseItem(QStringLiteral("By year")),
        answerYes(),
        onModal<CDlgDynStringEditor>([&textAfter](CDlgDynStringEditor &dialog) {
            auto *box = dialog.findChild<ExpressionEdit *>(QStringLiteral("ExpressionEdit"));
            ASSERT_NE(box, nullptr);
            textAfter = box->text();
            dialog.reject();
        }),
    });
    m_frame->ExecuteCommand(32931); // Rename / Move To...: the Expression Editor on the file name
    EXPECT_TRUE(steps.done()) << "stopped before step " << steps.reached();
    EXPECT_EQ(textAfter, QStringLiteral("<year> - <title>"));
}

// Every way into the Expression Editor previews the files selected in the tag editor: from Options,
// the converter, Export Table, the playlists generator, the preset editor and a macro form, as from
// the tag editor itself.
TEST_F(StartUp, EveryWayIntoTheExpressionEditorPreviewsTheSelection)
{
    listAndSelect({QStringLiteral("tone.mp3"), QStringLiteral("tone.mp3")});
    // Clicks the button of that text (or object name) of the dialog in front.
    const auto clickIn = [](QDialog &dialog, const QString &text) {
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            if (button->text() == text || button->objectName() == text) {
                button->setEnabled(true);
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << qPrintable(text) << " in " << qPrintable(dialog.windowTitle());
    };
    int previewRows = -1;
    const auto readPreview = onModal<CDlgDynStringEditor>([&](CDlgDynStringEditor &editor) {
        auto *list = editor.findChild<QTableView *>(QStringLiteral("PreviewList"));
        previewRows = list && list->model() ? list->model()->rowCount() : -1;
        editor.reject();
    });
    const auto closeFront = [] {
        return onModal<QDialog>([](QDialog &dialog) { dialog.reject(); });
    };
    struct Way {
        const char *name;
        std::function<void()> open;
        std::vector<UiSteps::Step> steps;
    };
    std::vector<Way> ways;
    ways.push_back({"tag editor", [&] { m_frame->ExecuteCommand(32931); }, {readPreview}});
    ways.push_back({"Options",
                    [&] { m_frame->ExecuteCommand(32844); },
                    {onModal<QDialog>([&](QDialog &d) { clickIn(d, QStringLiteral("c1207")); }), readPreview,
                     closeFront()}});
    ways.push_back({"converter",
                    [&] { m_frame->ExecuteCommand(32996); },
                    {onModal<Transcoding::CDlgConvertEncoder>(
                         [&](Transcoding::CDlgConvertEncoder &d) { clickIn(d, QStringLiteral("Editor")); }),
                     readPreview, closeFront()}});
    ways.push_back({"Export Table",
                    [&] { m_frame->ExecuteCommand(32882); },
                    {onModal<CDlgExportList>([&](CDlgExportList &d) { clickIn(d, QStringLiteral("Editor")); }),
                     readPreview, closeFront()}});
    ways.push_back({"playlists generator",
                    [&] { m_frame->ExecuteCommand(32962); },
                    {onModal<Playlists::CDlgAdvancedPlaylistsGen>([&](Playlists::CDlgAdvancedPlaylistsGen &d) {
                         clickIn(d, QStringLiteral("renameEditor"));
                     }),
                     readPreview, closeFront()}});
    const Presets::PPtr folder = Presets::GetPresetTrees()->GetCategoryFolder(Presets::TypeSetAttribute, FieldTitle);
    ASSERT_TRUE(folder);
    const Presets::PPtr preset =
        folder->AddChild(Presets::TypeSetAttribute, QStringLiteral("Upper title"), QStringLiteral("<title#up>"),
                         FieldTitle, QString(), 0);
    ASSERT_TRUE(preset);
    ways.push_back({"preset editor",
                    [&] {
                        Presets::CDlgPresetEditor editor(preset, false, m_frame);
                        editor.exec();
                    },
                    {onModal<Presets::CDlgPresetEditor>(
                         [&](Presets::CDlgPresetEditor &d) { clickIn(d, QStringLiteral("Expression Editor")); }),
                     readPreview, closeFront()}});
    // A macro form's expression field calls the preset editor's way in.
    ways.push_back({"macro form",
                    [&] {
                        QString text = QStringLiteral("<title>");
                        Presets::editorHooks().editExpression(m_frame, text, FieldTitle, false);
                    },
                    {readPreview}});
    for (Way &way : ways) {
        SCOPED_TRACE(way.name);
        previewRows = -1;
        UiSteps steps(way.steps);
        way.open();
        EXPECT_TRUE(steps.done()) << "stopped before step " << steps.reached();
        EXPECT_EQ(previewRows, 2) << "the preview does not list the two selected files";
    }
}

// A preset saved from a tool dialog's "Presets »" shows at once in the open presets panel, which
// is one of the program's bars.
TEST_F(StartUp, APresetSavedFromADialogShowsInTheOpenPanel)
{
    listAndSelect({QStringLiteral("tone.mp3")});
    m_frame->ExecuteCommand(33020); // the Presets & Macros panel
    Presets::CPanelPresets *panel = Presets::CPanelPresets::GetPanel(0, false);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(qobject_cast<CWndBar *>(panel), nullptr);
    ASSERT_NE(panel->organizer(), nullptr);
    UiSteps steps({
        onModal<CDlgExportList>([](CDlgExportList &dialog) {
            for (QPushButton *button : dialog.findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Presets »"))
                    button->click();
        }),
        openSubMenu(QStringLiteral("Save Preset...")),
        chooseItem(QStringLiteral("(Here)")),
        onModal<Presets::CDlgPresetEditor>([](QDialog &dialog) { // names the new preset
            auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("PresetName"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("Saved export"));
            dialog.accept();
        }),
        onModal<CDlgExportList>([](CDlgExportList &dialog) { dialog.reject(); }),
    });
    m_frame->ExecuteCommand(32882);
    EXPECT_TRUE(steps.done()) << "stopped before step " << steps.reached();
    const Presets::PPtr folder = Presets::GetPresetTrees()->GetCategoryFolder(Presets::TypeFindReplace, 0);
    Presets::PPtr saved;
    for (const Presets::PPtr &child : folder->snapshot().children)
        if (child->snapshot().name == QStringLiteral("Saved export"))
            saved = child;
    ASSERT_TRUE(saved);
    Presets::PresetTreeModel *model = panel->organizer()->model();
    EXPECT_TRUE(model->findNode(model->rootIndex(), saved).isValid());
}

#include "StartUpTest.moc"

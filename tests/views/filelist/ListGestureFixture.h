/*
 * Builds a file list over five tagged MP3 files, a.mp3 to e.mp3, with the tag editor beside it,
 * and drives it only through synthetic mouse and drag events sent to its viewport. Each file i
 * gets "Artist i" and "Title i", so a test can tell rows apart by their tags. Work the list hands
 * to the shared action queue is awaited through waitForIdleQueue before any result is checked. The
 * test clock m_now starts the gesture timing, and command ids the list emits are collected in
 * commands for later checks.
 */
#pragma once

// A file list over five read MP3 files a.mp3 to e.mp3 (each with its own artist), with the tag
// editor beside it, and synthetic mouse, key and drag events for the list.
#include "../ViewsTestSupport.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "uikit/ListControlUtils.h"
#include "views/filelist/FileListModel.h"
#include "views/editor/ViewEdit.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <chrono>
#include <memory>

class ListGestureTest : public FileListTest {
protected:
    // Columns of the default layout.
    static constexpr int kMarkerColumn = 1;
    static constexpr int kFileNameColumn = 2;
    static constexpr int kTitleColumn = 4;
    static constexpr int kArtistColumn = 5;
    static constexpr int kLengthColumn = 12;

    ListGestureTest()
    {
        // The queue is registered as the actions service and marked ready before the list is
        // built, so the list works on a live queue from the start.
        CQueueThread &queue = CQueueThread::instance();
        queue.registerAsActions();
        queue.SetPanesReady();
        // The list's gestures run on the test's clock.
        m_clock = [this] { return m_now; };
        restartList();
        m_editor = std::make_unique<CViewEdit>(m_root);
        // Records each command id the list emits, in order, so tests can check which commands a
        // gesture produced.
        list().hooks().command = [this](unsigned id) { commands.push_back(id); };
    }

    ~ListGestureTest() override
    {
        // Clears the selection and waits for queued work to finish before the editor is destroyed;
        // the actions service is unset only if it is still this queue.
        list().SelectOnly(-1);
        waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10));
        m_editor.reset();
        if (MediaServices::actions() == &CQueueThread::instance())
            MediaServices::setActions(nullptr);
    }

    // Copies tagged.mp3 to each name with its artist and title saved, then lists the folder.
    void listFiles(const QStringList &names)
    {
        for (int i = 0; i < names.size(); ++i)
            writeFile(names.at(i), i);
        // A fatal assertion in this void helper ends only the helper, so the calling test keeps
        // running with an unlisted folder.
        ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
        ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
        // The list is shown and exposed so that visualRect and the synthetic events have real
        // geometry.
        list().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list()));
    }
    // Copies tagged.mp3 to `name` (inside the test folder) with artist and title number i.
    void writeFile(const QString &name, int i)
    {
        CMediaFile *file =
            CMediaFileMap::instance().GetOrCreate(m_dir.copyFixture(QStringLiteral("tagged.mp3"), name));
        ASSERT_TRUE(file->ReadTags(true));
        file->SetField(FieldArtist, QStringLiteral("Artist %1").arg(i));
        file->SetField(FieldTitle, QStringLiteral("Title %1").arg(i));
        ASSERT_TRUE(file->SaveChanges(true));
        // The file is dropped from the shared map once saved, so the list later gets it through
        // its own open of the folder.
        CMediaFileMap::instance().RemoveFile(file);
    }
    void listFive() { listFiles({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}); }

    CMediaFile *file(int row) const { return m_list->GetItemFile(row); }
    QRect cell(int row, int column) const
    {
        return m_list->visualRect(m_list->fileModel().index(row, column));
    }
    void selectRows(std::initializer_list<int> rows)
    {
        // Row -1 clears the selection, so only the given rows end up selected.
        list().SelectOnly(-1);
        for (int row : rows)
            list().selectionModel()->select(list().fileModel().index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < m_list->fileModel().rowCount(); ++row)
            if (m_list->selectionModel()->isSelected(m_list->fileModel().index(row, 0)))
                rows.push_back(row);
        return rows;
    }

    void mouse(QEvent::Type type, QPoint point, Qt::KeyboardModifiers keys = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        // Released events carry no held buttons, and moves report NoButton as the changed button,
        // following Qt's convention.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, point, m_list->viewport()->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, keys);
        QApplication::sendEvent(m_list->viewport(), &event);
    }

    // A whole drag over the list by synthetic events; the accepted action, IgnoreAction when refused.
    Qt::DropAction drop(QMimeData *data, QPoint point, Qt::KeyboardModifiers keys = {},
                        Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        // Takes ownership of data, so callers pass a new QMimeData and must not delete it.
        std::unique_ptr<QMimeData> owned(data);
        QDragEnterEvent enter(point, possible, data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_list->viewport(), &enter);
        // A refused enter ends the drag without a leave event, while a refused move sends one.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(point, possible, data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_list->viewport(), &move);
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(m_list->viewport(), &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent dropped(point, possible, data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_list->viewport(), &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }

    // Gesture time in milliseconds as the list's clock returns it; tests advance it to simulate
    // holding.
    int64_t m_now = 1000000;
    std::vector<unsigned> commands;
    std::unique_ptr<CViewEdit> m_editor;
};

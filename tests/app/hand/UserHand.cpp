// A test's hand inside a real Plintor process: a Qt generic plugin, loaded through
// QT_QPA_GENERIC_PLUGINS=plintorhand:FOLDER with QT_PLUGIN_PATH pointing at its build folder, that
// does with Qt's own classes what a user does with the mouse and keyboard. It knows nothing of
// the program's classes, only the object names of its panes. It talks to the test through files
// in FOLDER:
// - once the file list shows its files, it selects the first (again, until the editor has it),
//   opens the first tag editor row with a click, types "Edited by hand", presses Enter and
//   writes "edited";
// - it copies the text of every message box that appears into "message-1", "message-2", ... and
//   presses OK on those that offer nothing else (questions stay open);
// - when the test writes "import-N" holding a playlist's path (N = 1, 2, ...), it chooses
//   Playlist > Import Playlists ("importing-N"), types the path into the file dialog ("typed-N")
//   and presses Enter once the dialog has chosen that file; once the command is over it writes
//   "imported-N" holding the number of listed files;
// - when the test writes "exit", it chooses File > Exit.
// Loaded as "plintorprobe:FOLDER" it is the real-display tests' probe instead (Probe.h).
#include "Probe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTest>
#include <QTimer>

namespace {

constexpr uint32_t kExitCommand = 57665;
constexpr uint32_t kImportPlaylistsCommand = 32964;
constexpr int kHandTickMs = 50;

QWidget *handWidgetNamed(const QString &name)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

class Hand final : public QObject {
public:
    explicit Hand(const QString &folder)
        : m_folder(folder)
    {
        connect(&m_tick, &QTimer::timeout, this, &Hand::step);
        m_tick.start(kHandTickMs);
    }

private:
    enum class Stage { WaitForFiles, Edit, WaitForExit, Done };

    void step()
    {
        readMessageBoxes();
        importWhenAsked();
        // A test that lists no files asks for the exit without an edit.
        if (m_stage == Stage::WaitForFiles && !m_importing &&
            QFile::exists(QDir(m_folder).filePath(QStringLiteral("exit"))))
            m_stage = Stage::WaitForExit;
        switch (m_stage) {
        case Stage::WaitForFiles:
            if (selectFirstFile())
                m_stage = Stage::Edit;
            break;
        case Stage::Edit:
            // The list may still be filling and change its selection: the file is chosen again
            // until the editor opens a row for it.
            if (selectFirstFile() && editFirstRow()) {
                tell(QStringLiteral("edited"));
                m_stage = Stage::WaitForExit;
            }
            break;
        case Stage::WaitForExit:
            if (QFile::exists(QDir(m_folder).filePath(QStringLiteral("exit")))) {
                m_stage = Stage::Done;
                // Out of this tick: a timer does not fire again while its own slot runs, and the
                // close may show message boxes for the hand to read.
                QTimer::singleShot(0, this, &Hand::chooseExit);
            }
            break;
        case Stage::Done:
            break;
        }
    }

    bool selectFirstFile()
    {
        auto *list = qobject_cast<QAbstractItemView *>(handWidgetNamed(QStringLiteral("FileList")));
        if (!list || !list->model() || list->model()->rowCount() == 0)
            return false;
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
        return true;
    }

    bool editFirstRow()
    {
        QWidget *editor = handWidgetNamed(QStringLiteral("TagEditor"));
        auto *edit = qobject_cast<QLineEdit *>(handWidgetNamed(QStringLiteral("FieldEdit")));
        if (!editor || !edit)
            return false;
        if (editor->width() < 200) {
            // As a user drags the splitter: the editor gets a third of the lower row.
            if (auto *columns = qobject_cast<QSplitter *>(handWidgetNamed(QStringLiteral("Columns")))) {
                const int third = columns->width() / 3;
                columns->setSizes({third, third, third});
            }
            return false;
        }
        // The rows' places are the pane's own business: try down its middle until a row opens.
        for (int y = 4; y < editor->height() && !edit->isVisible(); y += 6)
            QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() / 2, y));
        if (!edit->isVisible())
            return false; // the selection has not reached the editor yet
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Edited by hand"));
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    }

    void readMessageBoxes()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible() || m_seen.contains(box))
                continue;
            m_seen.append(box);
            // Whole or not at all: the test reads the file as soon as it exists.
            QSaveFile file(QDir(m_folder).filePath(QStringLiteral("message-%1").arg(m_seen.size())));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(box->text().toUtf8());
                file.commit();
            }
            if (box->standardButtons() == QMessageBox::Ok)
                box->button(QMessageBox::Ok)->click();
        }
    }

    QAction *commandAction(uint32_t id) const
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            const QList<QAction *> actions = window->findChildren<QAction *>();
            for (QAction *action : actions)
                if (action->data().toUInt() == id)
                    return action;
        }
        return nullptr;
    }

    void importWhenAsked()
    {
        if (m_importing) {
            typeIntoFileDialog();
            return;
        }
        QFile ask(QDir(m_folder).filePath(QStringLiteral("import-%1").arg(m_imports + 1)));
        QAction *import = commandAction(kImportPlaylistsCommand);
        if (!import || !import->isEnabled() || !ask.open(QIODevice::ReadOnly))
            return;
        m_importPath = QString::fromUtf8(ask.readAll());
        m_importing = true;
        // Out of this tick: the command's file dialog and message boxes run event loops of their
        // own, in which the hand goes on ticking.
        QTimer::singleShot(0, this, [this, import] {
            // While the program shows its busy cursor (as it lists the start folder) it throws
            // away keys and clicks until it is done: a user waits for that before choosing a
            // command, or the command's dialog could never be answered. Asked again next tick.
            if (QGuiApplication::overrideCursor()) {
                m_importing = false;
                return;
            }
            ++m_imports;
            tell(QStringLiteral("importing-%1").arg(m_imports));
            m_typed = nullptr;
            m_entered = nullptr;
            import->trigger();
            m_importing = false;
            auto *list = qobject_cast<QAbstractItemView *>(handWidgetNamed(QStringLiteral("FileList")));
            const int rows = list && list->model() ? list->model()->rowCount() : -1;
            QSaveFile done(QDir(m_folder).filePath(QStringLiteral("imported-%1").arg(m_imports)));
            if (done.open(QIODevice::WriteOnly)) {
                done.write(QByteArray::number(rows));
                done.commit();
            }
        });
    }

    void typeIntoFileDialog()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            auto *dialog = qobject_cast<QFileDialog *>(window);
            if (!dialog || !dialog->isVisible() || dialog == m_entered)
                continue;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!name || !name->isVisible() || !open)
                continue;
            // Typed as a user types: into the field once it has the focus (the dialog drops the
            // rows chosen before only while it has).
            if (!dialog->isActiveWindow() || !name->hasFocus()) {
                name->setFocus();
                return;
            }
            if (dialog != m_typed) {
                // As pasted: typed letter by letter, the completer's popup would take the Enter.
                // (The dialog may shorten the name to the file's own once it is in its folder.)
                name->setText(m_importPath);
                m_typed = dialog;
                tell(QStringLiteral("typed-%1").arg(m_imports));
                return;
            }
            // Enter opens what the dialog has chosen: pressed once the dialog has chosen just the
            // typed file and enabled Open (never on a guess of how long that takes), and not
            // while the program is busy and throws keys away.
            if (!open->isEnabled() || !choseOnly(dialog->selectedFiles(), m_importPath) ||
                QGuiApplication::overrideCursor())
                return;
            m_entered = dialog;
            QTest::keyClick(name, Qt::Key_Return);
            return;
        }
    }

    static bool choseOnly(const QStringList &chosen, const QString &path)
    {
        return chosen.size() == 1 && QFileInfo(chosen.first()).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
    }

    void chooseExit()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            const QList<QAction *> actions = window->actions();
            for (QAction *action : actions) {
                if (action->data().toUInt() == kExitCommand) {
                    action->trigger();
                    return;
                }
            }
        }
        tell(QStringLiteral("no-exit-command"));
    }

    void tell(const QString &name)
    {
        QFile file(QDir(m_folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qWarning("the hand cannot write %s", qPrintable(file.fileName()));
    }

    QString m_folder;
    QTimer m_tick;
    Stage m_stage = Stage::WaitForFiles;
    QList<QPointer<QMessageBox>> m_seen;
    int m_imports = 0;
    bool m_importing = false;
    QString m_importPath;
    QPointer<QFileDialog> m_typed;   // the dialog the hand has typed the name into
    QPointer<QFileDialog> m_entered; // and pressed Enter in
};

} // namespace

class UserHandPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "UserHand.json")
public:
    QObject *create(const QString &key, const QString &parameters) override
    {
        if (key.compare(QLatin1String("plintorprobe"), Qt::CaseInsensitive) == 0)
            return new Probe(parameters);
        if (key.compare(QLatin1String("plintorhand"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new Hand(parameters);
    }
};

#include "UserHand.moc"

/*
 * Shows the questions of a Form step about one file and hands the answers back to the form broker.
 * The window registers itself with the broker when made and is reused for every form. showForm
 * rebuilds the fields, shows the window and starts polling the broker for a cancel; the broker
 * later reads the answers through inputs. Every answer, whether from the menu, Enter, Esc, the
 * close box or reject, goes to the broker's Finish rather than closing the dialog.
 */
#include "MacroFormWindow.h"

#include "PresetEditorHooks.h"

#include "presets/FormFields.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Presets {

namespace {
// How often a shown form looks whether its file is being cancelled.
constexpr int kCancelPollMs = 200;
} // namespace

CMacroFormWindow::CMacroFormWindow(QWidget *owner, CMacroForm &broker)
    : QDialog(owner, Qt::Tool)
    , m_broker(broker)
{
    setWindowTitle(QStringLiteral("Macro Form"));
    // Non-modal, so the rest of the program stays usable while a form waits.
    setModal(false);
    setGeometry(300, 300, 300, 600);

    auto *layout = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    // A plain action whose text carries the mark; showSameForAll rewrites it to match the broker's
    // state.
    m_sameForAll = menu->addAction(QStringLiteral("[ ] Same For All Files"));
    auto *answers = new QMenuBar(menu);
    answers->setObjectName(QStringLiteral("FormAnswers"));
    QAction *abort = answers->addAction(QStringLiteral("Abort"));
    QAction *skip = answers->addAction(QStringLiteral("Skip"));
    QAction *accept = answers->addAction(QStringLiteral("Accept"));
    menu->setCornerWidget(answers, Qt::TopRightCorner);
    layout->setMenuBar(menu);
    // Flips the broker's flag only; the shown mark changes when showSameForAll is called.
    connect(m_sameForAll, &QAction::triggered, this,
            [this] { m_broker.SetSameForAll(!m_broker.sameForAll()); });
    connect(abort, &QAction::triggered, this, [this] { m_broker.Finish(FormAbort, false); });
    connect(skip, &QAction::triggered, this, [this] { m_broker.Finish(FormSkip, false); });
    connect(accept, &QAction::triggered, this, [this] { m_broker.Finish(FormAccept, false); });

    layout->addWidget(new QLabel(QStringLiteral("File:"), this));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("FormFile"));
    m_file->setEnabled(false);
    layout->addWidget(m_file);
    m_group = new QGroupBox(QStringLiteral("Complete and click Accept to proceed"), this);
    new QVBoxLayout(m_group);
    layout->addWidget(m_group);
    layout->addStretch();

    // Runs only while a form is shown, from showForm until hideForm.
    m_cancelPoll = new QTimer(this);
    m_cancelPoll->setInterval(kCancelPollMs);
    connect(m_cancelPoll, &QTimer::timeout, this, [this] { m_broker.CheckCancelled(); });
    // Registration is undone in the destructor, but only if the broker still points at this
    // window.
    m_broker.SetWindow(this);
}

CMacroFormWindow::~CMacroFormWindow()
{
    if (m_broker.window() == this)
        m_broker.SetWindow(nullptr); // a form still shown is skipped
}

void CMacroFormWindow::clearFields()
{
    // The fields of the form before go with the one widget that holds them: every widget and
    // layout of theirs is deleted once, by its owner, whatever row or layout held it.
    m_controls.clear();
    // On the first form m_fields is null, and deleting null does nothing.
    delete m_fields;
    m_fields = new QWidget(m_group);
    m_fieldLayout = new QVBoxLayout(m_fields);
    m_fieldLayout->setContentsMargins(0, 0, 0, 0);
    m_group->layout()->addWidget(m_fields);
}

void CMacroFormWindow::showForm(const QString &title, const QString &fileName, const QList<Field> &fields)
{
    clearFields();
    m_file->setText(fileName);
    for (const Field &field : fields) {
        // Label rows are text only; they get no Control, so inputs returns one entry per non-label
        // field, in field order.
        if (field.kind == FormLabel) {
            auto *label = new QLabel(field.text, m_fields);
            label->setWordWrap(true);
            m_fieldLayout->addWidget(label);
            continue;
        }
        Control control;
        control.attribute = field.attribute;
        control.expression = field.kind == FormExpression;
        control.check = new QCheckBox(field.label, m_fields);
        // Every answer starts checked, so it is written unless the user unchecks it.
        control.check->setChecked(true);
        m_fieldLayout->addWidget(control.check);
        if (field.kind == FormList) {
            auto *combo = new QComboBox(m_fields);
            combo->setEditable(true);
            // NoInsert keeps typed text out of the list; the typed text is still read back as
            // currentText.
            combo->setInsertPolicy(QComboBox::NoInsert);
            // The field's current text comes first, ahead of the entries, so that it can be picked
            // again after another entry has been chosen.
            combo->addItem(field.text);
            combo->addItems(field.entries);
            combo->setEditText(field.text);
            control.input = combo;
            m_fieldLayout->addWidget(combo);
        } else {
            auto *edit = new QLineEdit(field.text, m_fields);
            control.input = edit;
            if (control.expression) {
                auto *row = new QHBoxLayout;
                auto *editButton = new QPushButton(QStringLiteral("Edit"), m_fields);
                row->addWidget(edit, 1);
                row->addWidget(editButton);
                m_fieldLayout->addLayout(row);
                const int attribute = field.attribute;
                connect(editButton, &QPushButton::clicked, this, [this, edit, attribute] {
                    QString text = edit->text();
                    // The text is written back only when the editor reports success, so a
                    // cancelled edit leaves the field as it was.
                    if (EditorDefaults::editExpression(this, text, attribute, false))
                        edit->setText(text);
                });
                // Unchecking the row greys the Edit button as well as the input.
                connect(control.check, &QCheckBox::toggled, editButton, &QWidget::setEnabled);
            } else {
                m_fieldLayout->addWidget(edit);
            }
        }
        // For example, attribute 7 gives the name "FormInput7".
        control.input->setObjectName(QStringLiteral("FormInput%1").arg(field.attribute));
        // Unchecked, the input is greyed and not written.
        connect(control.check, &QCheckBox::toggled, control.input, &QWidget::setEnabled);
        m_controls.append(control);
    }
    // The form's keys are taken before the widget with the focus: a line edit keeps the release
    // of every key, and Enter and Esc would never answer the form.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    setWindowTitle(title);
    // The width is fixed first so that adjustSize only fits the height to the number of rows.
    setFixedWidth(325);
    adjustSize();
    show();
    raise();
    activateWindow();
    m_cancelPoll->start();
}

void CMacroFormWindow::hideForm()
{
    // Stopped before hiding, so no cancel check reaches the broker while no form is shown.
    m_cancelPoll->stop();
    hide();
}

void CMacroFormWindow::showSameForAll(bool on)
{
    m_sameForAll->setText(on ? QStringLiteral("[x] Same For All Files")
                             : QStringLiteral("[ ] Same For All Files"));
}

QList<MacroFormWindow::Input> CMacroFormWindow::inputs() const
{
    QList<Input> list;
    for (const Control &control : m_controls) {
        Input input;
        input.attribute = control.attribute;
        input.expression = control.expression;
        // Follows the check box through the toggled connection made in showForm.
        input.enabled = control.input->isEnabled();
        if (auto *combo = qobject_cast<QComboBox *>(control.input))
            input.text = combo->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(control.input))
            input.text = edit->text();
        list.append(input);
    }
    return list;
}

bool CMacroFormWindow::askYesNo(const QString &question)
{
    // True only for Yes; any other way of closing the box counts as No.
    return QMessageBox::question(this, QStringLiteral("Macro Form"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CMacroFormWindow::keyPressEvent(QKeyEvent *event)
{
    // Answered on release, so that the key that opened something else cannot answer the form.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMacroFormWindow::keyReleaseEvent(QKeyEvent *event)
{
    // Enter accepts and Esc skips, matching the Accept and Skip actions of the menu bar.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        m_broker.Finish(FormAccept, false);
    else if (event->key() == Qt::Key_Escape)
        m_broker.Finish(FormSkip, false);
    else
        QDialog::keyReleaseEvent(event);
}

bool CMacroFormWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool answers =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
        // The window check leaves alone any filtered widget that sits in another window, such as a
        // dialog parented to the form, so Enter and Esc there do not answer the form.
        if (answers && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(key);
            else
                keyReleaseEvent(key);
            // Consumed, so the focused child never sees the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CMacroFormWindow::closeEvent(QCloseEvent *event)
{
    // The close box answers Skip; the window stays for the next form.
    event->ignore();
    m_broker.Finish(FormSkip, false);
}

// QDialog::reject is not called, so the dialog is not hidden here; the broker decides what to show
// next.
void CMacroFormWindow::reject()
{
    m_broker.Finish(FormSkip, false);
}

CMacroFormWindow *CreateMacroFormWindow(QWidget *owner)
{
    // Uses the default broker, so the window registers with the program's single form broker.
    auto *window = new CMacroFormWindow(owner);
    window->hide();
    // Falls back to the fixed text "Form" while no editor hook supplies a short text for the node.
    MacroForm().SetShortText([](const PPtr &node) {
        const auto &hook = editorHooks().shortText;
        return hook ? hook(node) : QStringLiteral("Form");
    });
    return window;
}

} // namespace Presets

#pragma once

#include "presets/MacroForm.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace Presets {

// The "Macro Form" tool window: the questions of a Form step about one file, answered with
// Accept, Skip or Abort from its menu bar (Enter and Esc accept and skip). One for the program,
// made hidden at start-up and registered with the form broker while it exists.
class CMacroFormWindow final : public QDialog, public MacroFormWindow {
    Q_OBJECT
public:
    explicit CMacroFormWindow(QWidget *owner, CMacroForm &broker = MacroForm());
    ~CMacroFormWindow() override;

    // --- MacroFormWindow
    void showForm(const QString &title, const QString &fileName, const QList<Field> &fields) override;
    void hideForm() override;
    void showSameForAll(bool on) override;
    QList<Input> inputs() const override;
    bool askYesNo(const QString &question) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Control {
        int attribute = 0;
        bool expression = false;
        QCheckBox *check = nullptr;
        QWidget *input = nullptr;
    };
    void clearFields();

    CMacroForm &m_broker;
    QAction *m_sameForAll = nullptr;
    QLineEdit *m_file = nullptr;
    QGroupBox *m_group = nullptr;
    QWidget *m_fields = nullptr; // holds the shown form's fields; made anew for each form
    QVBoxLayout *m_fieldLayout = nullptr;
    QList<Control> m_controls;
    QTimer *m_cancelPoll = nullptr;
};

// Makes the program's form window, owned by `owner` (the main window), hidden; Form steps are
// answered through it from then on.
CMacroFormWindow *CreateMacroFormWindow(QWidget *owner);

} // namespace Presets

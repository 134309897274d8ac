#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;

namespace MiscMFC {

// A one-line text prompt with the earlier texts in a drop-down. The owner sets the title,
// the text and the choices, runs it, and reads text() after OK; Cancel keeps the text.
class CDialogGetText : public QDialog {
    Q_OBJECT
public:
    explicit CDialogGetText(QWidget *parent = nullptr);

    void setTitle(const QString &title) { m_title = title; }
    void setText(const QString &text) { m_text = text; }
    void setChoices(const QStringList &choices) { m_choices = choices; }
    const QString &text() const { return m_text; }

    // What the prompt opens with: the text, or the first choice when the text is empty.
    static QString InitialText(const QString &text, const QStringList &choices);

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_combo;
    QStringList m_choices;
    QString m_title;
    QString m_text;
};

} // namespace MiscMFC

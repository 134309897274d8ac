/*
 * Supplies the fixed wording of each removal question, plus a message-box implementation that maps
 * the pressed button onto an Answer.
 */
#include "RemovalQuestions.h"

#include "media/StringIds.h"
#include "media/StringTable.h"

#include <QMessageBox>

QString RemovalQuestions::text(Question question)
{
    switch (question) {
    case Question::Pending:
        return QStringLiteral(
            "One or more files are still being processed.\r\nWould you like them to proceed in the "
            "background?\r\n(Choose No to abort them)");
    case Question::Modified:
        return QStringLiteral(
            "One or more files were modified but not saved.\r\nWould you like to save the changes "
            "now?\r\n\r\n(Enable Auto-Update to avoid this message)");
    }
    // Reached only for a value outside the enum, since each case returns.
    return {};
}

RemovalQuestions::Answer MessageBoxQuestions::ask(Question question)
{
    // Qt draws line breaks from "\n" alone; the carriage returns would show as boxes.
    QString message = text(question);
    message.remove(QLatin1Char('\r'));
    // Yes is the default button, so Enter answers Yes.
    const QMessageBox::StandardButton button =
        QMessageBox::question(m_parent, Strings::text(StringId::AppTitle), message,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Any result other than Yes or No becomes Cancel, so callers see only three answers.
    default:
        return Answer::Cancel;
    }
}

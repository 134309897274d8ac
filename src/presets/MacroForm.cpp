/*
 * Shows a preset's form for one file and blocks the macro's worker thread until the user answers.
 * RunForm records the request in state guarded by m_stateMutex, posts BuildAndShow to the UI
 * thread and waits on m_answered; complete ends the wait, reached from Finish, SetWindow(nullptr)
 * and CheckCancelled, while Close wakes the worker directly. With "same for all", Finish stores
 * the answer and the inputs in the top macro's FormAnswers under the form's key, and
 * ApplyRememberedAnswer replays them for later files without showing anything.
 */
#include "MacroForm.h"

#include "FormAnswers.h"
#include "FormFields.h"

#include "expressions/ExpressionPaths.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace Presets {

namespace {

// Taken around posting a call to the UI thread and before running it there.
std::mutex &postLock()
{
    static std::mutex mutex;
    return mutex;
}

bool onUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString render(const QString &text, int attribute, const CMediaFile *file, bool *nameCut = nullptr)
{
    QString value;
    CMediaDynamicString(text, uint8_t(attribute), true).Evaluate(file, value, nameCut);
    return value;
}

// What a form's text gives an attribute of the file: an expression is evaluated for it (a file
// name's `nameCut` says whether a name was cut to fit), and a bare name for the file name stays
// in the file's folder with its extension.
struct FormValue {
    QString value;
    bool nameCut = false;
};

// With Location "/m" and Extension "mp3", the text "a" for the file name becomes "/m/a.mp3"; an
// absolute path is used as it stands.
FormValue valueFor(const CMediaFile *file, int attribute, const QString &text, bool expression)
{
    FormValue out;
    if (expression)
        out.value = render(text, attribute, file, &out.nameCut);
    else if (attribute == FieldFileName && !IsAbsolutePath(text))
        out.value = file->GetField(FieldLocation) + u'/' + text + u'.' + file->GetField(FieldExtension);
    else
        out.value = text;
    return out;
}

void writeValue(CMediaFile *file, int attribute, const FormValue &given)
{
    if (attribute == FieldFileName) // a name cut to fit is said as every rename says it
        ExpressionPaths::MoveToEvaluatedPath(file, given.value, given.nameCut, true);
    else
        file->SetField(attribute, given.value);
}

QString keywordOf(int attribute)
{
    const char *keyword = GetFieldKeyword(attribute);
    return keyword ? QString::fromUtf8(keyword) : QString();
}

int firstNumber(const QString &text)
{
    qsizetype at = 0;
    // Skips to the first digit character, then reads ASCII digits only and stops once the number
    // reaches 100000: "x 12y" gives 12.
    while (at < text.size() && !text[at].isDigit())
        ++at;
    int number = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9' && number < 100000; ++at)
        number = number * 10 + (text[at].unicode() - u'0');
    return number;
}

} // namespace

CMacroForm::CMacroForm()
{
    SetClock(nullptr);
}

CMacroForm &MacroForm()
{
    static CMacroForm form;
    return form;
}

// The form's serial as at least eight hex digits, e.g. serial 26 gives "0000001A"; input answers
// append the attribute's keyword to it.
QString CMacroForm::KeyOf(const Preset &form)
{
    return FormatHex8(form.serial());
}

int CMacroForm::RunForm(const PPtr &form, CMediaFile *file, const PPtr &top)
{
    if (onUiThread() || !form)
        return FormSkip; // the UI thread cannot wait for itself
    // Held through the whole wait, so workers show their forms one at a time and the others block
    // here.
    std::lock_guard formLock(m_formLock);
    if (file && file->HasFlag(CMediaFile::FlagCancel))
        return FormAbort;
    if (top && file) {
        // A nonzero result is the replayed answer; 0 means nothing usable was remembered and the
        // form is shown.
        if (const int remembered = ApplyRememberedAnswer(form, file, *top->GetFormAnswers()))
            return remembered;
    }
    std::unique_lock lock(m_stateMutex);
    QCoreApplication *app = QCoreApplication::instance();
    if (m_closing || !m_hasWindow || !app)
        return FormSkip;
    m_form = form;
    m_top = top;
    m_file = file;
    // Skip stands unless something else is set before this thread is woken.
    m_answer = FormSkip;
    m_pending = true;
    // Each request gets a new number, so a posted call that runs after its request was answered
    // sees a different number and does nothing.
    const uint64_t request = ++m_request;
    std::unique_lock posting(postLock());
    QMetaObject::invokeMethod(
        app,
        [this, request, alive = std::weak_ptr<int>(m_alive)] {
            // Qt's event queue passes the call over without a lock the tools can see; this one
            // orders the call's making before its reading.
            {
                std::lock_guard posted(postLock());
            }
            if (alive.expired())
                return; // the broker went first (both go on the UI thread)
            {
                std::lock_guard lock(m_stateMutex);
                if (!m_pending || m_request != request)
                    return; // answered (or closed) before the UI thread came to it
            }
            BuildAndShow();
        },
        Qt::QueuedConnection);
    // Released before waiting: the posted call takes postLock first, so holding it through the
    // wait would block the UI thread and the form would never be shown.
    posting.unlock();
    m_answered.wait(lock, [this] { return !m_pending; });
    const int answer = m_answer;
    // Released outside the state lock: a release may free the nodes.
    PPtr released[2] = {std::move(m_form), std::move(m_top)};
    m_file = nullptr;
    lock.unlock();
    return answer;
}

void CMacroForm::Close()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_closing = true;
        // Wakes a waiting worker with Skip; m_closing makes later RunForm calls skip until Reopen.
        if (m_pending) {
            m_answer = FormSkip;
            m_pending = false;
            m_answered.notify_all();
        }
    }
    if (m_window && onUiThread())
        m_window->hideForm();
}

void CMacroForm::Reopen()
{
    std::lock_guard lock(m_stateMutex);
    m_closing = false;
}

CMediaFile *CMacroForm::file() const
{
    std::lock_guard lock(m_stateMutex);
    // Null once answered, so CheckCancelled never acts on a finished request.
    return m_pending ? m_file : nullptr;
}

void CMacroForm::SetWindow(MacroFormWindow *window)
{
    if (!window && m_window)
        complete(FormSkip); // a form shown in the window going away is skipped
    m_window = window;
    std::lock_guard lock(m_stateMutex);
    // RunForm reads this copy under the state lock instead of m_window.
    m_hasWindow = window != nullptr;
}

void CMacroForm::SetClock(Clock clock)
{
    if (!clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        clock = [started] { return started->elapsed(); };
    }
    m_clock = std::move(clock);
}

void CMacroForm::SetShortText(std::function<QString(const PPtr &)> shortText)
{
    m_shortText = std::move(shortText);
}

void CMacroForm::SetSameForAll(bool on)
{
    m_sameForAll = on;
    if (m_window)
        m_window->showSameForAll(on);
}

void CMacroForm::BuildAndShow()
{
    PPtr form;
    CMediaFile *file = nullptr;
    uint64_t request = 0;
    {
        // The request is copied under the lock and the window calls below run on the copies
        // without holding it.
        std::lock_guard lock(m_stateMutex);
        if (!m_pending)
            return;
        form = m_form;
        file = m_file;
        request = m_request;
    }
    // Completing with Skip keeps the worker from waiting forever on a form that cannot be shown.
    if (!file || !form || !m_window) {
        complete(FormSkip);
        return;
    }
    const Preset::Fields f = form->snapshot();
    // Bit 0 of the preset's flags sets the initial "same for all" state.
    SetSameForAll((f.flags & 0x1) != 0);
    QList<MacroFormWindow::Field> fields;
    for (const FormField &record : ParseFormFields(f.expression)) {
        MacroFormWindow::Field field;
        field.kind = record.kind;
        field.attribute = record.attribute;
        field.label = record.attribute > 0 ? QString::fromUtf8(g_Fields[record.attribute].Name) : QString();
        field.entries = record.entries;
        // Shown as the file's value; a file-name input shows a name, not the whole path.
        field.text =
            record.kind == FormExpression
                ? record.value
                : render(record.value, record.attribute == FieldFileName ? 0 : record.attribute, file);
        fields.append(field);
    }
    QString name = f.name;
    if (name.isEmpty())
        name = m_shortText ? m_shortText(form) : QStringLiteral("Form");
    m_window->showForm(QStringLiteral("Macro Form: ") + name, file->GetFilePath(false, false), fields);
    // Finish accepts answers only for this shown request and only once kAnswerGuardMs have passed
    // since this time.
    m_shownAt = m_clock();
    m_shownRequest = request;
}

void CMacroForm::Finish(int answer, bool quiet)
{
    PPtr form, top;
    CMediaFile *file = nullptr;
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_pending || m_request != m_shownRequest)
            return; // no form is shown
        form = m_form;
        top = m_top;
        file = m_file;
    }
    // Answers that come within kAnswerGuardMs of showing the form are dropped.
    if (m_clock() - m_shownAt <= kAnswerGuardMs)
        return;
    // A user's abort asks for confirmation first; a quiet abort from CheckCancelled does not.
    if (answer == FormAbort && !quiet && m_window) {
        const QString question = QStringLiteral("Are you sure you want to abort macro for ") +
                                 (m_sameForAll ? QStringLiteral("all files?") : QStringLiteral("this file?"));
        if (!m_window->askYesNo(question))
            return;
    }
    // Turning "same for all" off before the next step keeps a quiet abort from being remembered
    // for later files.
    if (quiet)
        SetSameForAll(false);
    // Stored as decimal text, which ApplyRememberedAnswer reads back with firstNumber.
    if (m_sameForAll && top && form)
        top->GetFormAnswers()->remember(KeyOf(*form), QString::number(answer));
    if (answer == FormAccept && file && m_window)
        writeInputs(file, form, top);
    complete(answer);
}

void CMacroForm::writeInputs(CMediaFile *file, const PPtr &form, const PPtr &top)
{
    const std::shared_ptr<FormAnswers> answers =
        m_sameForAll && top && form ? top->GetFormAnswers() : nullptr;
    for (const MacroFormWindow::Input &input : m_window->inputs()) {
        // Only enabled inputs on the file name or a tag attribute are written or remembered.
        if (!input.enabled || (input.attribute != FieldFileName && !IsTagAttribute(input.attribute)))
            continue;
        // The raw input text is remembered, not its evaluated value, so a replay evaluates it
        // again for each later file.
        if (answers)
            answers->remember(KeyOf(*form) + keywordOf(input.attribute), input.text);
        writeValue(file, input.attribute, valueFor(file, input.attribute, input.text, input.expression));
    }
    file->UpdateViews();
}

void CMacroForm::complete(int answer)
{
    {
        std::lock_guard lock(m_stateMutex);
        // Only the first answer counts; later calls just hide the window.
        if (m_pending) {
            m_answer = answer;
            m_pending = false;
            m_answered.notify_all();
        }
    }
    if (m_window)
        m_window->hideForm();
}

void CMacroForm::CheckCancelled()
{
    CMediaFile *waiting = file();
    // A waiting file flagged as cancelled ends its form with a quiet abort.
    if (waiting && waiting->HasFlag(CMediaFile::FlagCancel))
        Finish(FormAbort, true);
}

int CMacroForm::ApplyRememberedAnswer(const PPtr &form, CMediaFile *file, FormAnswers &answers)
{
    const QString key = KeyOf(*form);
    const std::optional<QString> remembered = answers.answer(key);
    // 0 means no usable answer, and RunForm then shows the form.
    if (!remembered || remembered->isEmpty())
        return 0;
    const int answer = firstNumber(*remembered);
    if (answer == FormSkip || answer == FormAbort)
        return answer;
    if (answer != FormAccept)
        return 0;
    // Accept replays the stored input text for each attribute in the form's current records;
    // attributes with nothing stored keep their values.
    for (const FormField &field : ParseFormFields(form->snapshot().expression)) {
        if (field.attribute == 0)
            continue;
        const std::optional<QString> text = answers.answer(key + keywordOf(field.attribute));
        if (!text)
            continue;
        writeValue(file, field.attribute,
                   valueFor(file, field.attribute, *text, field.kind == FormExpression));
    }
    file->UpdateViews();
    return FormAccept;
}

} // namespace Presets

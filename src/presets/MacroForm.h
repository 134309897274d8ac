#pragma once

#include "settings/Preset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CMediaFile;

namespace Presets {

class FormAnswers;

// The user's answer to a macro form; the Form step turns it into its status.
enum FormResult : int {
    FormAccept = 1000,
    FormSkip = 1001,
    FormAbort = 1002,
};

// The window a macro form is shown in, as the form broker sees it: the UI registers it, tests
// register a fake. Every call is made on the UI thread.
class MacroFormWindow {
public:
    struct Field {
        int kind = 0;        // FormFieldType
        int attribute = 0;   // attribute row
        QString label;       // the attribute's display name (the check box of an input)
        QString text;        // a Label's text or an input's first value (rendered, except Expression)
        QStringList entries; // a List's further choices, as written
    };
    struct Input {
        int attribute = 0;
        QString text;
        bool expression = false; // the text is evaluated for the file before it is written
        bool enabled = true;     // its check box is on
    };

    virtual ~MacroFormWindow() = default;
    virtual void showForm(const QString &title, const QString &fileName, const QList<Field> &fields) = 0;
    virtual void hideForm() = 0;
    // "[x] Same For All Files" or "[ ] Same For All Files".
    virtual void showSameForAll(bool on) = 0;
    // The inputs of the shown form in the order they were made.
    virtual QList<Input> inputs() const = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString &question) = 0;
};

// Joins the Form steps of macros running on queue workers to the one form window of the UI
// thread. A worker that reaches a Form step waits (holding no queue lock) until the user answers
// its form; forms are shown one at a time, in the order the workers asked. With "Same For All"
// the answer, and the texts entered, are kept in the run's top macro, keyed by the Form node's
// serial number, and given to the run's later files without a form. Closing answers every
// waiting form Skip, so that a program that stops its workers never waits for a form.
class CMacroForm {
public:
    // Milliseconds on a steady clock.
    using Clock = std::function<int64_t()>;
    // An answer within this time of the form's appearance is not taken: a click or key press
    // that arrives with the form was meant for something else.
    static constexpr int64_t kAnswerGuardMs = 299;

    CMacroForm();
    CMacroForm(const CMacroForm &) = delete;
    CMacroForm &operator=(const CMacroForm &) = delete;

    // --- any thread
    // Asks the user about `file` for the Form step `form` of the run whose top node is `top`;
    // blocks until answered. Skip on the UI thread, without a window, or once closed; Abort for
    // a file being cancelled.
    int RunForm(const PPtr &form, CMediaFile *file, const PPtr &top);
    // Answers a waiting form Skip (its values are not written) and every later one at once,
    // until reopened.
    void Close();
    void Reopen();

    // --- UI thread
    // The window forms are shown in (null: none, and Form steps are skipped).
    void SetWindow(MacroFormWindow *window);
    MacroFormWindow *window() const { return m_window; }
    // Builds the waiting form into the window and shows it.
    void BuildAndShow();
    // The user's answer: Accept writes the enabled inputs to the file. `quiet` answers without
    // asking and turns Same For All off.
    void Finish(int answer, bool quiet);
    void SetSameForAll(bool on);
    bool sameForAll() const { return m_sameForAll; }
    // Answers Abort, quietly, when the waiting form's file is being cancelled (polled while the
    // form is shown).
    void CheckCancelled();
    // The file the waiting form is about, or null.
    CMediaFile *file() const;

    // Null: a steady clock of the program.
    void SetClock(Clock clock);
    // The form's title is "Macro Form: " and the Form node's name, or this text of it when the
    // name is empty (the layer that describes presets sets it).
    void SetShortText(std::function<QString(const PPtr &)> shortText);

    // The remembered answer of `form` in the run's answers, applied to `file`: 0 when nothing
    // is remembered. Worker thread, under the form lock.
    int ApplyRememberedAnswer(const PPtr &form, CMediaFile *file, FormAnswers &answers);

    // The key of a Form node in its run's answers.
    static QString KeyOf(const Preset &form);

private:
    void complete(int answer);
    void writeInputs(CMediaFile *file, const PPtr &form, const PPtr &top);

    std::mutex m_formLock; // held by the worker whose form is shown or waits to be

    mutable std::mutex m_stateMutex; // guards the fields below up to the next comment
    std::condition_variable m_answered;
    bool m_pending = false;
    bool m_closing = false;
    bool m_hasWindow = false;
    uint64_t m_request = 0;
    int m_answer = FormSkip;
    PPtr m_form;
    PPtr m_top;
    CMediaFile *m_file = nullptr;

    // UI thread only.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // calls posted to the UI thread check it
    MacroFormWindow *m_window = nullptr;
    bool m_sameForAll = false;
    int64_t m_shownAt = 0;
    uint64_t m_shownRequest = 0;
    Clock m_clock;
    std::function<QString(const PPtr &)> m_shortText;
};

// The program's form broker; Form steps without another host answer through it.
CMacroForm &MacroForm();

} // namespace Presets

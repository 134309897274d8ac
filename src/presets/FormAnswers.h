#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace Presets {

// The answers a macro's forms remembered for the rest of one run ("same for all"), kept by the
// queued top macro. Several workers run one macro on different files at once, so every access
// takes the object's own lock.
class FormAnswers {
public:
    std::optional<QString> answer(const QString &key) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_answers.constFind(key);
        return it == m_answers.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void remember(const QString &key, const QString &value)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(key, value);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_answers;
};

// The one fold of every case-insensitive comparison of presets: Unicode case folding, so that
// "É" matches "é" and no letter folds into another one.
inline QString FoldCase(const QString &text)
{
    return text.toCaseFolded();
}

} // namespace Presets

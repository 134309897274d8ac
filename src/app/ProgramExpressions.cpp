/*
 * Evaluates expressions for media files, reusing two expressions compiled at construction when the
 * text matches one of them exactly, and compiling any other text afresh for each call.
 */
#include "ProgramExpressions.h"

#include "SettingDefaults.h"

ProgramExpressions::ProgramExpressions()
    : m_lyricsQuery(QString::fromUtf8(SettingDefaults::kLyricsQueryExpression), 0, true)
    , m_webSearch(QString::fromUtf8(SettingDefaults::kWebSearchExpression), 0, true)
{}

QString ProgramExpressions::evaluate(const QString &expression, const CMediaFile *file)
{
    // Matching compares the whole source text, so an expression differing by even one character
    // takes the slower path.
    if (expression == m_lyricsQuery.GetSource())
        return m_lyricsQuery.Evaluate(file);
    if (expression == m_webSearch.GetSource())
        return m_webSearch.Evaluate(file);
    // A local compile per call, so no compiled state is shared between threads for ad hoc text.
    const CMediaDynamicString compiled(expression, 0, true);
    return compiled.Evaluate(file);
}

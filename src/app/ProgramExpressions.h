#pragma once

#include "expressions/MediaDynamicString.h"
#include "media/OperationServices.h"

// The query expressions every media file renders for web lookups, compiled once at start-up, and
// the evaluator the media layer calls for them. A compiled expression may be rendered from
// several queue workers at once; any other text is compiled afresh on the calling thread.
class ProgramExpressions final : public OperationServices::Expressions {
public:
    ProgramExpressions();

    QString evaluate(const QString &expression, const CMediaFile *file) override;

private:
    CMediaDynamicString m_lyricsQuery;
    CMediaDynamicString m_webSearch;
};

#include "EditorCommit.h"

#include "expressions/FileNameParser.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

namespace EditorCommit {

namespace {
constexpr int kRecentListLimit = 10; // a list of more than this many loses its oldest entry
}

bool shouldCommit(const EndOfEdit &end)
{
    if (!end.apply || end.selectedFiles < 1 || end.rowDisabled)
        return false;
    return end.textChanged || (end.selectedFiles == 1 && end.suggestion);
}

Applied applyExpression(const std::vector<CMediaFile *> &files, int attribute, const QString &text)
{
    const CMediaDynamicString expression(text, uint8_t(attribute), true);
    Applied applied;
    QString value;
    for (CMediaFile *file : files) {
        expression.Evaluate(file, value);
        if (file->SetField(attribute, value)) {
            ++applied.changedFiles;
            file->UpdateViews(CMediaFile::SkipEditor);
        }
    }
    // An empty text clears the attribute: a plain value too, not an expression to remember.
    applied.constant =
        (expression.GetFlags() & (CMediaDynamicString::DSF_CONSTANT | CMediaDynamicString::DSF_EMPTY)) != 0;
    return applied;
}

Applied commitField(const std::vector<CMediaFile *> &files, int attribute, const QString &text,
                    QStringList &recentExpressions)
{
    const Applied applied = applyExpression(files, attribute, text);
    if (!applied.constant)
        AddToRecentList(recentExpressions, text);
    else if (attribute == FieldArtist)
        CFileNameParser::LearnName(text, CFileNameParser::LearnArtist);
    else if (attribute == FieldAlbum)
        CFileNameParser::LearnName(text, CFileNameParser::LearnAlbum);
    return applied;
}

void AddToRecentList(QStringList &list, const QString &text)
{
    const qsizetype at = list.indexOf(text);
    if (at >= 0)
        list.removeAt(at);
    else if (list.size() > kRecentListLimit)
        list.removeLast();
    list.prepend(text);
}

bool isRenameNoOp(const QString &expression)
{
    return expression.isEmpty() || expression == QLatin1String("<fn>");
}

} // namespace EditorCommit

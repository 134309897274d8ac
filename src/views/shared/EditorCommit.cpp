/*
 * Decides whether an ended edit commits, and carries the commit out. The text is compiled once as
 * a dynamic expression, evaluated into one value per file, then set on each file in order.
 * Evaluation runs on the calling thread when no runner is given, or when every attribute the
 * expression reads is known for every file. Otherwise the files are pinned and evaluation goes
 * through the runner; a stop there skips all setting. commitField then files the text in the
 * recent list, or teaches a plain artist or album name.
 */
#include "EditorCommit.h"

#include "expressions/FileNameParser.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <algorithm>

namespace EditorCommit {

namespace {
constexpr int kRecentListLimit = 10; // a list of more than this many loses its oldest entry
}

bool shouldCommit(const EndOfEdit &end)
{
    if (!end.apply || end.selectedFiles < 1 || end.rowDisabled)
        return false;
    // A changed text commits for any number of files; an unchanged one only for a single file
    // whose value is a suggestion.
    return end.textChanged || (end.selectedFiles == 1 && end.suggestion);
}

Applied applyExpression(const std::vector<CMediaFile *> &files, int attribute, const QString &text,
                        const Aside &aside)
{
    const CMediaDynamicString expression(text, uint8_t(attribute), true);
    Applied applied;
    // An empty text clears the attribute: a plain value too, not an expression to remember.
    applied.constant =
        (expression.GetFlags() & (CMediaDynamicString::DSF_CONSTANT | CMediaDynamicString::DSF_EMPTY)) != 0;
    // Each file writes its own slot. A stopped run leaves later slots empty, which is why nothing
    // is set after a stop.
    std::vector<QString> values(files.size());
    const auto evaluate = [&](std::stop_token stop) {
        // The stop is checked between files, so it takes effect after the file being evaluated.
        for (size_t i = 0; i < files.size() && !stop.stop_requested(); ++i)
            expression.Evaluate(files[i], values[i]);
    };
    QList<uint8_t> read;
    expression.CollectAttributes(read, true);
    // With no files this is true, and the empty loop runs inline.
    const bool inMemory = std::all_of(files.begin(), files.end(), [&read](const CMediaFile *file) {
        return std::all_of(read.begin(), read.end(), [file](uint8_t row) { return file->IsFieldKnown(row); });
    });
    if (inMemory || !aside) {
        // A default stop_token never reports a stop.
        evaluate({});
    } else {
        // The files stay alive while the values are read and set, whatever the list does
        // meanwhile.
        for (CMediaFile *file : files)
            file->Pin();
        applied.stopped = !aside(evaluate);
    }
    for (size_t i = 0; i < files.size() && !applied.stopped; ++i) {
        if (files[i]->SetField(attribute, values[i])) {
            ++applied.changedFiles;
            files[i]->UpdateViews(CMediaFile::SkipEditor);
        }
    }
    // Same condition as the pinning, so each Pin gets exactly one Unpin.
    if (!inMemory && aside) {
        for (CMediaFile *file : files)
            file->Unpin();
    }
    return applied;
}

Applied commitField(const std::vector<CMediaFile *> &files, int attribute, const QString &text,
                    QStringList &recentExpressions, const Aside &aside)
{
    const Applied applied = applyExpression(files, attribute, text, aside);
    if (applied.stopped)
        return applied;
    // Constant or empty texts never enter the recent list.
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
    // Eleven entries plus a new text drop the last and stay eleven; ten entries drop none and
    // become eleven.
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

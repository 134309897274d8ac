// Running a node for one file on a queue worker: the macro interpreter, its conditions and the
// lazily built payloads the runs use.
#include "FormAnswers.h"
#include "PresetHost.h"

#include "expressions/ExpressionPaths.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"

#include <mutex>

namespace Presets {

namespace {

// Each payload kind has its own lock, so that two workers reaching a node at once build one
// payload and builds of different kinds never wait for each other.
std::mutex &expressionBuildMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex &answersBuildMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The payload kinds of the nodes.
enum PayloadKind : int { PayloadExpression = 1, PayloadFormAnswers = 2 };

bool hasExpressionPayload(uint32_t type)
{
    return type == TypeSetAttribute || type == TypeParseAttribute || type == TypeOutput;
}

RunStatus statusOf(bool ok)
{
    return ok ? RunDone : RunFailed;
}

// A step that touches a window: run on the UI thread with the host, if both are there.
bool withHost(const std::function<void(Host &)> &step)
{
    Host *host = GetHost();
    if (!host) {
        qWarning("a preset step needs the program's windows, and none are registered");
        return false;
    }
    return CallOnUiThread([&] { step(*host); });
}

// Utility steps' web lookups: 1 the next result, -1 the previous one, 0 a fresh search.
int lookupMode(uint32_t flags)
{
    if (flags & UtilityLookupNext)
        return 1;
    return (flags & UtilityLookupPrevious) ? -1 : 0;
}

RunStatus runUtility(const Preset::Fields &f, CMediaFile *file)
{
    switch (f.flags & 0xFFFF) {
    case UtilitySave:
        file->SaveChanges(false);
        return RunNothing;
    case UtilityLowerCase:
        return statusOf(file->ChangeCase(1));
    case UtilityTitleCase:
        return statusOf(file->ChangeCase(2));
    case UtilitySentenceCase:
        return statusOf(file->ChangeCase(4));
    case UtilityUpperCase:
        return statusOf(file->ChangeCase(3));
    case UtilityRemoveFromList: {
        bool removed = false;
        withHost([&](Host &host) { removed = host.removeFromList(file); });
        return statusOf(removed);
    }
    case UtilityPolish: {
        bool any = false;
        for (int row : {int(FieldTrack), int(FieldTitle), int(FieldAlbum), int(FieldArtist)})
            any = file->PolishField(row) || any; // all four, always
        return statusOf(any);
    }
    case UtilityStripTag:
        return statusOf(file->StripTag());
    case UtilityPictureFromWeb:
        return statusOf(file->FindPictureOnWeb(f.expression, lookupMode(f.flags)));
    case UtilityLyricsFromWeb:
        return statusOf(file->FindLyricsOnWeb(f.expression, lookupMode(f.flags)));
    case UtilityRecycle:
        return statusOf(file->DeleteFile());
    case UtilityClearReadOnly:
        return statusOf(file->UnsetReadOnly());
    case UtilityStopMacro:
        return RunStop;
    default:
        return RunNothing;
    }
}

RunStatus runConverter(const Preset::Fields &f, bool ripper)
{
    withHost([&](Host &host) {
        if (ripper && !host.findAudioCd()) {
            host.message(QStringLiteral("No audio tracks found"));
            return;
        }
        const QList<CMediaFile *> selection = host.editorSelection();
        if (selection.isEmpty()) {
            host.message(QStringLiteral("No files selected"));
            return;
        }
        QList<CMediaFile *> files;
        for (CMediaFile *file : selection) {
            if (!ripper || file->HasFlag(CMediaFile::FlagCdTrack))
                files.append(file);
        }
        host.convert(f.expression, ripper, files);
    });
    return RunNothing;
}

bool isFileKind(uint32_t type)
{
    switch (type) {
    case TypeSetAttribute:
    case TypeParseAttribute:
    case TypeUtility:
    case TypeMarker:
    case TypeOutput:
    case TypeForm:
    case TypeFindReplace:
    case TypeMacro:
    case TypeIf:
        return true;
    default:
        return false;
    }
}

RunStatus runMacroSteps(const QList<PPtr> &steps, CMediaFile *file, const PPtr &top);

// One run of `node` as `f` shows it. Shared by Run and the macro interpreter, which has taken
// the step's fields already to decide whether to run it.
RunStatus runNode(const Preset &node, const PPtr &self, const Preset::Fields &f, CMediaFile *file,
                  const PPtr &top)
{
    if (file && file->HasFlag(CMediaFile::FlagCancel))
        return RunStop;
    if (!file && isFileKind(f.type))
        return RunNothing;
    switch (f.type) {
    case TypeSetAttribute: {
        // The target row comes with the compiled expression, so that an edit made meanwhile
        // gives this file the old preset or the new one, never half of each.
        const auto expression = node.GetExpression();
        QString value;
        bool nameCut = false;
        expression->Evaluate(file, value, &nameCut);
        const int row = expression->GetDefaultAttribute();
        if (row == FieldFileName) // saying which names did not come out as the expression wrote them
            return statusOf(ExpressionPaths::MoveToEvaluatedPath(file, value, nameCut, true));
        return statusOf(file->SetField(row, value));
    }
    case TypeParseAttribute:
        return statusOf(node.GetExpression()->ParseAttribute(file));
    case TypeUtility:
        return runUtility(f, file);
    case TypeFolderBookmark:
        withHost([&](Host &host) { host.openFolder(f.expression); });
        return RunNothing;
    case TypePlaylistBookmark:
        withHost([&](Host &host) { host.openPlaylist(f.expression); });
        return RunNothing;
    case TypeCopyTo:
    case TypeMoveTo:
        withHost([&](Host &host) { host.copyMoveTo(f.type == TypeMoveTo ? 1 : 2, f.expression); });
        return RunNothing;
    case TypeMarker:
        file->SetMarker(uint8_t(f.flags & 0xF));
        return RunNothing;
    case TypeOutput: {
        const QString line = node.GetExpression()->Evaluate(file);
        withHost([&](Host &host) { host.output(line); });
        return RunNothing;
    }
    case TypeForm: {
        // The form broker blocks this worker itself while the user answers.
        Host *host = GetHost();
        const int answer = host ? host->runForm(self, file, top) : 1001;
        return answer == 1002 ? RunStop : answer == 1001 ? RunFailed : RunDone;
    }
    case TypeGenerator:
        withHost([&](Host &host) { host.generatePlaylists(f.expression); });
        return RunNothing;
    case TypeFindReplace: {
        Host *host = GetHost();
        return statusOf(host && host->findReplace(self, file));
    }
    case TypeRipper:
        return runConverter(f, true);
    case TypeConverter:
        return runConverter(f, false);
    case TypeMacro:
        return runMacroSteps(f.children, file, top);
    case TypeIf:
        if (!node.TestCondition(file))
            return RunNothing;
        return RunStatus(runMacroSteps(f.children, file, top) | RunIfHeld);
    case TypeFavoriteGroup:
        for (const PPtr &child : f.children) {
            if (child)
                child->Run(child, nullptr, top);
        }
        return RunNothing;
    default:
        return RunNothing;
    }
}

RunStatus runMacroSteps(const QList<PPtr> &steps, CMediaFile *file, const PPtr &top)
{
    int last = RunNothing;
    for (const PPtr &step : steps) {
        if (!step)
            continue;
        const Preset::Fields f = step->snapshot();
        if (f.type == TypeIf) {
            // An Else-If after an If of its chain that held is skipped, and so is every Else-If
            // after it until another step runs.
            if ((f.flags & IfElse) && (last & RunIfHeld))
                continue;
            if ((f.flags & IfOperatorMask) == IfPreviousStep &&
                !(last & ((f.flags & IfNot) ? RunFailed : RunDone)))
                continue;
        }
        if (f.flags & FlagCommentedOut)
            continue;
        last = runNode(*step, step, f, file, top);
        if (last & RunStop)
            return RunStop;
    }
    return RunStatus(last & (RunDone | RunFailed));
}

// Whether one line of an If's condition matches the attribute's value.
bool lineMatches(uint32_t op, bool caseSensitive, const QString &value, const QString &line)
{
    // Counted in characters, as every length of the program is.
    if (line.size() > value.size())
        return false;
    if (line.isEmpty())
        return op != IfEquals || value.isEmpty();
    const auto same = [caseSensitive](const QString &a, const QString &b) {
        return caseSensitive ? a == b : FoldCase(a) == FoldCase(b);
    };
    switch (op) {
    case IfEquals:
        return same(value, line);
    case IfContains:
        return caseSensitive ? value.contains(line) : FoldCase(value).contains(FoldCase(line));
    case IfStartsWith:
        return same(value.left(line.size()), line);
    case IfEndsWith:
        return same(value.right(line.size()), line);
    case IfNumberEqual:
    case IfNumberAtLeast:
    case IfNumberGreater: {
        int have = 0, want = 0;
        if (!Misc::ExtractNumber(value, have) || !Misc::ExtractNumber(line, want))
            return false;
        return op == IfNumberEqual ? have == want : op == IfNumberAtLeast ? have >= want : have > want;
    }
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<const CMediaDynamicString> Preset::GetExpression() const
{
    if (auto built = payload(PayloadExpression))
        return std::static_pointer_cast<const CMediaDynamicString>(built);
    std::lock_guard kindLock(expressionBuildMutex());
    uint64_t revision = 0;
    const Fields f = snapshot(&revision);
    if (auto built = payload(PayloadExpression))
        return std::static_pointer_cast<const CMediaDynamicString>(built);
    if (!hasExpressionPayload(f.type)) {
        qWarning("a preset of type %#x has no expression to compile", f.type);
        return std::make_shared<const CMediaDynamicString>();
    }
    auto compiled = std::make_shared<const CMediaDynamicString>(f.expression, uint8_t(f.field),
                                                                f.type != TypeParseAttribute);
    return std::static_pointer_cast<const CMediaDynamicString>(const_cast<Preset *>(this)->storePayload(
        PayloadExpression, std::const_pointer_cast<CMediaDynamicString>(compiled), revision));
}

std::shared_ptr<FormAnswers> Preset::GetFormAnswers() const
{
    if (auto built = payload(PayloadFormAnswers))
        return std::static_pointer_cast<FormAnswers>(built);
    std::lock_guard kindLock(answersBuildMutex());
    uint64_t revision = 0;
    snapshot(&revision);
    if (auto built = payload(PayloadFormAnswers))
        return std::static_pointer_cast<FormAnswers>(built);
    return std::static_pointer_cast<FormAnswers>(const_cast<Preset *>(this)->storePayload(
        PayloadFormAnswers, std::make_shared<FormAnswers>(), revision));
}

RunStatus Preset::Run(const PPtr &self, CMediaFile *file, const PPtr &top)
{
    return runNode(*this, self, snapshot(), file, top);
}

bool Preset::TestCondition(CMediaFile *file) const
{
    const Fields f = snapshot();
    const uint32_t op = f.flags & IfOperatorMask;
    if (op == IfPreviousStep)
        return true; // the macro tested the previous step's status before running this one
    QString value;
    if (file)
        file->GetFieldIfSet(f.field, value, true);
    bool matched = false;
    for (const QString &line : f.expression.split(QStringLiteral("\r\n"))) {
        if (lineMatches(op, (f.flags & IfCaseSensitive) != 0, value, line)) {
            matched = true;
            break;
        }
    }
    return (f.flags & IfNot) ? !matched : matched;
}

} // namespace Presets

/*
 * Shows in the list's cells the text that a hovered preset, an edit being typed, or a drag would
 * write, before anything is written. Only one of these modes is active at a time. Hover waits a
 * delay through HoverPreset and OnHoverTimer, an edit applies its text once it has held still for
 * a tick, and a drag follows BeginDrag and SetDropTarget. Painting calls GetPreviewText, which
 * checks WillChange and then ComputePreview. Preset results are cached per file, with kUnchanged
 * marking cells that keep their value, while drag texts are worked out on each call. Values an
 * expression needs but a file has not read are read by a pool worker. filesRead then drops those
 * files' cached texts. InvalidateTargets redraws the cells the current mode may touch.
 */
#include "ChangePreview.h"

#include "expressions/MediaDynamicString.h"
#include "fields/CaseMaps.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace {

using namespace Presets;

// The cell was worked out and keeps its value.
const QString kUnchanged = QStringLiteral("\t\n");

// The low four bits of a Utility preset's flags hold its case mode.
constexpr uint32_t kCaseBits = 0xF;

// The case mode CMediaFile::ChangeCase takes for a Utility node's case bits; 0 for none.
int caseModeOf(uint32_t flags)
{
    // For example, flags holding UtilityTitleCase give mode 2; flags with no case bit give 0,
    // which changesCells and WillChange treat as no change.
    switch (flags & kCaseBits) {
    case UtilityLowerCase:
        return 1;
    case UtilityTitleCase:
        return 2;
    case UtilityUpperCase:
        return 3;
    case UtilitySentenceCase:
        return 4;
    default:
        return 0;
    }
}

bool changesCells(const Preset &p)
{
    // Only presets of these types can alter cells, so HoverPreset ends the preview for any other.
    switch (p.m_type) {
    case TypeSetAttribute:
    case TypeParseAttribute:
    case TypeFindReplace:
        return true;
    case TypeUtility:
        return (p.m_flags & kCaseBits) != 0;
    default:
        return false;
    }
}

// Kept in a tag: what a drop or a preset may write, besides the file name.
bool isTagAttribute(int row)
{
    return row != FieldFileName && FindReplaceSettings::IsEligible(row);
}

bool isRenameWithFolder(const Preset &p)
{
    // A file name expression that is a path expression also moves the file, so the location and
    // folder columns change with the name.
    return p.m_type == TypeSetAttribute && p.m_field == FieldFileName &&
           CMediaDynamicString::IsPathExpression(p.m_expression);
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For example, "a/b/c.mp3" gives "a/b"; a path with no slash gives an empty folder.
    return slash < 0 ? QString() : path.left(slash);
}

QString lastComponent(const QString &path)
{
    // lastIndexOf gives -1 when there is no slash, so the whole path is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

CChangePreview::CChangePreview(List &list)
    : m_list(list)
{
    m_timer.callOnTimeout([this] { OnTimer(); });
    // Every start and stop goes through these functions, so setTimerDriver can put another driver
    // in the QTimer's place.
    setTimerDriver([this](int ms) { m_timer.start(ms); }, [this] { m_timer.stop(); });
}

// The list may be going too: nothing is redrawn.
CChangePreview::~CChangePreview()
{
    m_timer.stop();
    // Files still waiting in m_toRead were pinned by valuesKnown; files already handed to a worker
    // are unpinned by that worker's queued call.
    for (CMediaFile *file : m_toRead)
        file->Unpin();
}

void CChangePreview::setTimerDriver(std::function<void(int)> start, std::function<void()> stop)
{
    // The built-in timer is stopped before the drivers are swapped, so that it cannot tick after
    // another driver has taken over.
    m_timer.stop();
    m_startTimer = std::move(start);
    m_stopTimer = std::move(stop);
}

void CChangePreview::startTimer(TimerUse use, int ms)
{
    // One timer serves both the hover and the edit modes; m_timerUse tells OnTimer which handler
    // to run.
    m_timerUse = use;
    m_startTimer(ms);
}

void CChangePreview::killTimer()
{
    if (m_timerUse != TimerUse::None)
        m_stopTimer();
    m_timerUse = TimerUse::None;
}

void CChangePreview::OnTimer()
{
    switch (m_timerUse) {
    case TimerUse::Hover:
        OnHoverTimer();
        break;
    case TimerUse::Edit:
        OnEditTimer();
        break;
    case TimerUse::None:
        break;
    }
}

void CChangePreview::HoverPreset(const PPtr &preset, const QRect &area)
{
    if (!preset || !changesCells(*preset)) {
        Stop();
        return;
    }
    // A preset that is already waiting, or already shown with nothing else waiting, keeps the
    // running timer rather than restarting the delay.
    if (preset == m_pending || (preset == m_current && !m_pending))
        return;
    m_hoverArea = area;
    m_pending = preset;
    startTimer(TimerUse::Hover, kHoverDelayMs);
}

void CChangePreview::OnHoverTimer()
{
    if (m_pending) {
        PPtr next = std::exchange(m_pending, PPtr());
        // Stop redraws and clears the old preview before the new preset becomes current, and
        // InvalidateTargets then draws the new one.
        Stop();
        m_active = true;
        m_current = std::move(next);
        InvalidateTargets();
        // A menu item's preview lasts until Stop; an organizer item's while the pointer stays.
        if (!m_hoverArea.isEmpty())
            startTimer(TimerUse::Hover, kHoverDelayMs);
        return;
    }
    // Later ticks poll the pointer: with no cursor function, or with the pointer outside the area,
    // the preview ends.
    if (m_hoverArea.isEmpty())
        killTimer();
    else if (!m_cursor || !m_hoverArea.contains(m_cursor()))
        Stop();
}

void CChangePreview::Stop()
{
    killTimer();
    // A preset still waiting for its delay goes too, so that hovering it again shows it.
    m_pending = PPtr();
    if (!m_active)
        return;
    // This must run before m_active is cleared and m_current is reset, because it does nothing
    // when inactive and needs the preset to know which columns to redraw.
    InvalidateTargets();
    m_active = false;
    m_cache.clear();
    m_current = PPtr();
    m_findReplace.reset();
    m_parsedAttributes.reset();
    m_expressionReads.reset();
    m_readOnce.clear();
    m_editText.reset();
    m_editSeen.reset();
    m_editApplied = false;
    m_editing = false;
    m_dropAttribute = 0;
    m_sourceAttribute = 0;
}

void CChangePreview::BeginEditPreview(int attribute, bool isExpression)
{
    Stop();
    m_active = true;
    // "\n" is no text an edit holds: the first text seen differs from it.
    m_current = CreatePreset(TypeSetAttribute, 0, QStringLiteral("\n"), attribute, QString(), QString());
    m_isExpression = isExpression;
    m_editText.reset();
    m_editSeen.reset();
    m_editApplied = false;
    m_editing = true;
    // A countdown of -1 means no text is waiting to be applied.
    m_editCountdown = -1;
    startTimer(TimerUse::Edit, kEditTickMs);
    OnEditTimer();
}

void CChangePreview::SetEditText(const QString &text)
{
    if (m_active && m_editing)
        m_editText = text;
}

void CChangePreview::OnEditTimer()
{
    if (!m_active || !m_editing || !m_editText)
        return;
    // A leading "~" makes the text a constant.
    const QString text = m_isExpression ? *m_editText : QLatin1Char('~') + *m_editText;
    // A new text restarts the wait: for example, "ab" seen on one tick and again on the next is
    // applied on the second tick, and typing between ticks keeps postponing it.
    if (!m_editSeen || text != *m_editSeen) {
        m_editSeen = text;
        m_editCountdown = 0;
        return;
    }
    // The marks follow the text once it stayed the same for a whole tick; until then they keep
    // showing the text applied before.
    if (m_editCountdown == 0) {
        // The lazily built attribute lists depend on the expression, so they are reset together
        // with the cached texts.
        m_current->Edit([&](Preset &p) { p.m_expression = text; });
        m_editApplied = true;
        m_cache.clear();
        m_parsedAttributes.reset();
        m_expressionReads.reset();
        InvalidateTargets();
    }
    // After the text is applied the countdown drops to -1, so the same text is not applied again
    // on later ticks.
    if (m_editCountdown >= 0)
        --m_editCountdown;
}

void CChangePreview::BeginDrag(const QString &text, int sourceAttribute, int sourceRow,
                               const QString &remainder)
{
    // Restarting a drag that already shows this text would lose its drop target.
    if (m_active && !m_current && text == m_dragText)
        return;
    Stop();
    m_active = true;
    m_dropAttribute = 0;
    m_dropRow = -1;
    m_dragText = text;
    m_sourceAttribute = sourceAttribute;
    m_sourceRow = sourceRow;
    m_remainder = remainder;
}

void CChangePreview::SetDropTarget(int row, int attribute, int effect)
{
    if (!m_active || m_current)
        return;
    // Row -1, or any selected row, stands for the whole selection.
    const bool selected = row == -1 || m_list.isRowSelected(row);
    // The target is unchanged, so nothing needs redrawing.
    if (m_dropAttribute != 0 && m_dropAttribute == attribute &&
        (m_dropRow == row || (m_dropRow == -1 && selected)) && effect == m_dropEffect)
        return;
    // The old target is redrawn here and the new one at the end, so that both lose or gain their
    // marks.
    InvalidateTargets();
    // Only tag attributes can take a drop, and effect 0 means no drop.
    if (isTagAttribute(attribute) && effect != 0) {
        m_dropEffect = effect;
        m_dropAttribute = attribute;
        m_dropRow = selected ? -1 : row;
    } else {
        m_dropAttribute = 0;
        m_dropRow = -1;
    }
    InvalidateTargets();
}

bool CChangePreview::WillChange(int row, int attribute) const
{
    if (!m_active)
        return false;
    const bool selected = m_list.isRowSelected(row);
    if (isDrag()) {
        if (attribute == m_sourceAttribute && row == m_sourceRow && m_dropEffect == 2)
            return true; // the source cell of a move
        if (attribute == m_dropAttribute)
            return row == m_dropRow || (m_dropRow == -1 && selected);
        // When the source is the editor (row -1), its column changes on every selected row.
        return attribute == m_sourceAttribute && m_sourceRow == -1 && selected;
    }
    // An edit preview marks nothing until its first text has been applied.
    if (!m_current || (m_editing && !m_editApplied))
        return false;
    const Preset &p = *m_current;
    if (p.m_type == TypeSetAttribute) {
        if (!selected)
            return false;
        if (attribute == p.m_field)
            return true;
        return isRenameWithFolder(p) &&
               (attribute == FieldLocation || attribute == FieldFolder || attribute == FieldFolderUp);
    }
    if (attribute != FieldFileName && !isTagAttribute(attribute))
        return false;
    switch (p.m_type) {
    case TypeParseAttribute:
        // The attributes the parse expression captures change, on selected rows only.
        return selected && parsedAttributes().contains(uint8_t(attribute));
    case TypeFindReplace: {
        const FindReplaceSettings &settings = findReplace();
        // Find and replace touches its listed attributes, on every row unless it is limited to the
        // selection.
        return std::find(settings.m_attributes.begin(), settings.m_attributes.end(), attribute) !=
                   settings.m_attributes.end() &&
               (selected || settings.m_selectedOnly == 0);
    }
    case TypeUtility:
        return selected && caseModeOf(p.m_flags) != 0 &&
               (attribute == FieldTitle || attribute == FieldAlbum || attribute == FieldArtist) &&
               !m_list.isEditorRowDisabled(attribute);
    default:
        return false;
    }
}

const QList<uint8_t> &CChangePreview::parsedAttributes() const
{
    // Built once per preset, and rebuilt after Stop or an applied edit reset it.
    if (!m_parsedAttributes) {
        m_parsedAttributes.emplace();
        if (const auto expression = m_current->GetExpression())
            expression->CollectAttributes(*m_parsedAttributes, false);
    }
    return *m_parsedAttributes;
}

const FindReplaceSettings &CChangePreview::findReplace() const
{
    if (!m_findReplace) {
        m_findReplace.emplace();
        QString text = m_current ? m_current->m_expression : QString();
        m_findReplace->Exchange(text, false);
    }
    return *m_findReplace;
}

bool CChangePreview::ComputePreview(CMediaFile *file, int attribute, QString &out)
{
    if (!m_active || !file)
        return false;
    // Drags change as the pointer moves: their texts are not kept.
    if (isDrag())
        return computeDrag(file, attribute, out);
    if (!m_current)
        return false;
    if (m_current->m_type == TypeSetAttribute) {
        // Not kept as unchanged while the file's values are still to be read.
        const auto expression = m_current->GetExpression();
        // Returning here records nothing, so the cell is worked out again once the worker has read
        // the file.
        if (expression && !valuesKnown(file, *expression))
            return false;
    }
    FileTexts &texts = m_cache[file];
    if (computePreset(file, attribute, texts, out))
        return true;
    // Recording kUnchanged lets GetPreviewText return false from the cache without calling
    // WillChange again.
    texts.texts.insert(attribute, kUnchanged);
    return false;
}

bool CChangePreview::valuesKnown(CMediaFile *file, const CMediaDynamicString &expression)
{
    if (!m_expressionReads) {
        m_expressionReads.emplace();
        expression.CollectAttributes(*m_expressionReads, true);
    }
    // A file a worker has read once counts as known even if some values stayed unknown, so it is
    // not queued again on every paint.
    if (m_readOnce.count(file) || std::all_of(m_expressionReads->begin(), m_expressionReads->end(),
                                              [file](uint8_t row) { return file->IsFieldKnown(row); }))
        return true;
    // insert succeeds only the first time, so each queued file is pinned once.
    if (m_toRead.insert(file).second) {
        file->Pin(); // until a worker has read it
        // The files one paint asks for go to one worker.
        if (m_toRead.size() == 1)
            QTimer::singleShot(0, &m_timer, [this] { startReads(); });
    }
    return false;
}

void CChangePreview::startReads()
{
    if (m_toRead.empty())
        return;
    // The queue is emptied here, so files queued while the worker runs go to the next batch.
    std::vector<CMediaFile *> files(m_toRead.begin(), m_toRead.end());
    m_toRead.clear();
    const QList<uint8_t> wanted = m_expressionReads.value_or(QList<uint8_t>());
    // The worker keeps only a weak reference to m_alive: if the preview has been destroyed, lock
    // fails and filesRead is skipped, but the files are still unpinned.
    const std::weak_ptr<bool> alive = m_alive;
    QThreadPool::globalInstance()->start(platform::handOff([files, wanted, alive, this] {
        // One value read parses the file and keeps all of its values; it waits for a save that
        // holds the file.
        for (CMediaFile *file : files)
            for (uint8_t row : wanted)
                if (!file->IsFieldKnown(row)) {
                    (void)file->GetField(row);
                    // One read is enough for each file.
                    break;
                }
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([files, alive, this] {
                                      if (alive.lock())
                                          filesRead(files);
                                      for (CMediaFile *file : files)
                                          file->Unpin();
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void CChangePreview::filesRead(const std::vector<CMediaFile *> &files)
{
    // A preview stopped in the meantime has nothing to redraw.
    if (!m_active)
        return;
    for (const CMediaFile *file : files) {
        m_readOnce.insert(file);
        // Removing the file's texts drops any kUnchanged entries recorded before its values were
        // read.
        m_cache.remove(file);
    }
    InvalidateTargets();
}

bool CChangePreview::computeDrag(CMediaFile *file, int attribute, QString &out) const
{
    // When the source is the editor over the selection, each file takes the values from its own
    // attributes.
    if (m_sourceAttribute != 0 && m_sourceRow == -1) {
        // The editor's value of every selected row moves between the file's own attributes.
        switch (m_dropEffect) {
        case 1:
            if (attribute != m_dropAttribute)
                return false;
            out = file->GetField(m_sourceAttribute);
            return true;
        case 2:
            // The source column is emptied and the drop column gets the source's value.
            out = attribute == m_sourceAttribute ? QString() : file->GetField(m_sourceAttribute);
            return true;
        case 4:
            // The source and drop columns trade their values.
            out = file->GetField(attribute == m_sourceAttribute ? m_dropAttribute : m_sourceAttribute);
            return true;
        default:
            return false;
        }
    }
    // The source cell of a move from one row shows what is left there, and the drop cells show the
    // dragged text.
    if (m_dropEffect == 2 && attribute == m_sourceAttribute && file == m_list.GetItemFile(m_sourceRow))
        out = m_remainder;
    else
        out = m_dragText;
    return true;
}

QString CChangePreview::RenameText(const CMediaFile *file, const QString &path, bool namesFolder)
{
    const QString folder = folderOf(path);
    QString name = lastComponent(path);
    // The Filename column shows names without their extension.
    const QString extension = file->GetField(FieldExtension);
    // For example, "song.MP3" with extension "mp3" becomes "song"; the comparison ignores case.
    if (!extension.isEmpty() && name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        name.chop(extension.size() + 1);
    // A file that leaves its folder says where it goes, also when no separator was typed ("..").
    if (namesFolder || folder != file->GetField(FieldLocation))
        name += QStringLiteral("      [") + folder + QLatin1Char(']');
    return name;
}

bool CChangePreview::computePreset(CMediaFile *file, int attribute, FileTexts &texts, QString &out)
{
    const Preset &p = *m_current;
    switch (p.m_type) {
    case TypeSetAttribute: {
        const auto expression = p.GetExpression();
        if (!expression || !valuesKnown(file, *expression))
            return false;
        out = expression->Evaluate(file);
        if (p.m_field == FieldFileName) {
            // The rendered text is the file's whole new path.
            const QString folder = folderOf(out);
            switch (attribute) {
            case FieldFileName:
                out = RenameText(file, out, isRenameWithFolder(p));
                break;
            case FieldLocation:
                out = folder;
                break;
            case FieldFolder:
                out = lastComponent(folder);
                break;
            case FieldFolderUp:
                out = lastComponent(folderOf(folder));
                break;
            default:
                break;
            }
        }
        texts.texts.insert(attribute, out);
        return true;
    }
    case TypeParseAttribute:
        // Parse and find-and-replace work out every attribute of the file on the first cell asked,
        // and filled makes the other cells read those results.
        if (!texts.filled) {
            texts.filled = true;
            if (const auto expression = p.GetExpression()) {
                CMediaDynamicString::CaptureMap captures;
                expression->MatchAttribute(file, captures);
                for (const auto &[row, value] : captures)
                    if (row != 0)
                        texts.texts.insert(row, value);
            }
        }
        break;
    case TypeFindReplace:
        if (!texts.filled) {
            texts.filled = true;
            std::map<int, QString> result;
            findReplace().Apply(file, &result);
            for (const auto &[row, value] : result)
                texts.texts.insert(row, value);
        }
        break;
    case TypeUtility: {
        const int mode = caseModeOf(p.m_flags);
        if (mode == 0)
            return false;
        const QString value = file->GetField(attribute);
        // The very conversion CMediaFile::ChangeCase makes.
        out = CaseMaps::ChangeCaseText(value, mode);
        // Text already in the requested case is left unchanged, and ComputePreview records it as
        // kUnchanged.
        if (out == value)
            return false;
        texts.texts.insert(attribute, out);
        return true;
    }
    default:
        return false;
    }
    const auto found = texts.texts.constFind(attribute);
    // An attribute with no text, or one marked unchanged, keeps its value.
    if (found == texts.texts.constEnd() || *found == kUnchanged)
        return false;
    out = *found;
    return true;
}

bool CChangePreview::GetPreviewText(int row, int column, QString *text)
{
    if (!m_active)
        return false;
    const int attribute = m_list.FieldOfColumn(column);
    CMediaFile *file = m_list.GetItemFile(row);
    // Rows without a file and columns without an attribute show no preview.
    if (!file || attribute <= 0)
        return false;
    QString value;
    bool known = false;
    // Drag texts are never cached, so they are always worked out again.
    if (!isDrag()) {
        const auto entry = m_cache.constFind(file);
        if (entry != m_cache.constEnd()) {
            const auto cached = entry->texts.constFind(attribute);
            if (cached != entry->texts.constEnd()) {
                if (*cached == kUnchanged)
                    return false;
                value = *cached;
                known = true;
            }
        }
    }
    if (!known) {
        // WillChange is only asked when the cache does not answer.
        if (!WillChange(row, attribute) || !ComputePreview(file, attribute, value))
            return false;
    }
    if (text)
        *text = value.isEmpty() ? QStringLiteral("»") : value;
    return true;
}

void CChangePreview::InvalidateTargets()
{
    if (!m_active)
        return;
    if (isDrag()) {
        // For a drag, the source cell is redrawn only for a move, or the whole source column when
        // the source is the editor; the drop target is either one cell or the column over the
        // selection.
        if (m_sourceAttribute != 0) {
            if (m_sourceRow != -1) {
                if (m_dropEffect == 2)
                    m_list.InvalidateCell(m_sourceRow, m_list.ColumnOfField(m_sourceAttribute));
            } else {
                m_list.InvalidateFieldColumn(m_sourceAttribute, true);
            }
        }
        if (m_dropRow != -1)
            m_list.InvalidateCell(m_dropRow, m_list.ColumnOfField(m_dropAttribute));
        else
            m_list.InvalidateFieldColumn(m_dropAttribute, true);
        return;
    }
    // An edit whose text has not yet been applied has no marks to redraw.
    if (!m_current || (m_editing && !m_editApplied))
        return;
    const Preset &p = *m_current;
    switch (p.m_type) {
    case TypeSetAttribute:
        m_list.InvalidateFieldColumn(p.m_field, true);
        if (isRenameWithFolder(p))
            for (int row : {int(FieldLocation), int(FieldFolderUp), int(FieldFolder)})
                m_list.InvalidateFieldColumn(row, true);
        break;
    case TypeParseAttribute:
        for (uint8_t row : parsedAttributes())
            m_list.InvalidateFieldColumn(row, true);
        break;
    case TypeFindReplace: {
        const FindReplaceSettings &settings = findReplace();
        for (uint8_t row : settings.m_attributes)
            m_list.InvalidateFieldColumn(row, settings.m_selectedOnly != 0);
        break;
    }
    case TypeUtility:
        for (int row : {int(FieldTitle), int(FieldAlbum), int(FieldArtist)})
            m_list.InvalidateFieldColumn(row, true);
        break;
    default:
        break;
    }
}

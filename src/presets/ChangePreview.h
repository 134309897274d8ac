#pragma once

#include "FindReplaceSettings.h"
#include "media/OperationServices.h"
#include "settings/Preset.h"

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class CMediaDynamicString;
class CMediaFile;

// Shows in the file list what a change would do before it is made: the cells a hovered preset,
// a value being typed or a dragged value would change are drawn with their would-be texts.
// Nothing is written to any file. Would-be texts are worked out only for the cells the list
// asks about (the ones it paints) and kept per file and attribute while the preview lasts. A
// file whose values an expression reads are not in memory yet (its file must be parsed, which
// waits while a save holds it) shows its cell unchanged until a worker has read it. Owned by the
// file list; UI thread only.
class CChangePreview final : public OperationServices::ChangePreview {
public:
    // What the preview asks of the list it marks.
    class List {
    public:
        virtual ~List() = default;
        virtual CMediaFile *GetItemFile(int row) const = 0;
        virtual bool isRowSelected(int row) const = 0;
        virtual int FieldOfColumn(int column) const = 0;
        virtual int ColumnOfField(int field) const = 0;
        virtual void InvalidateCell(int row, int column) = 0;
        // The shown cells of the attribute's column, on every row or the selected rows only.
        virtual void InvalidateFieldColumn(int field, bool selectedOnly) = 0;
        // The tag editor has the attribute's row switched off (case changes skip it).
        virtual bool isEditorRowDisabled(int field) const = 0;
    };

    static constexpr int kHoverDelayMs = 500;
    static constexpr int kEditTickMs = 300;

    // How the Filename column shows the file renamed to `path` (the whole path an expression
    // gives): the new name without its extension, followed by "      [folder]" when the file
    // leaves its folder or `namesFolder` (the expression names one).
    static QString RenameText(const CMediaFile *file, const QString &path, bool namesFolder);

    explicit CChangePreview(List &list);
    ~CChangePreview() override;
    CChangePreview(const CChangePreview &) = delete;
    CChangePreview &operator=(const CChangePreview &) = delete;

    // A preset under the pointer: after the hover delay its changes are shown. `area` is where
    // the pointer must stay (screen coordinates); empty for a menu item, whose preview lasts until
    // Stop. Presets that change no cells stop any preview.
    void HoverPreset(const Presets::PPtr &preset, const QRect &area);
    // Ends any preview and forgets a preset still waiting for its delay.
    void Stop();
    // A value of `attribute` is being typed: each selected row shows it, as an expression or as
    // plain text, once the text has stayed unchanged for one tick.
    void BeginEditPreview(int attribute, bool isExpression);
    void SetEditText(const QString &text);
    // A value is dragged: `text` from `sourceAttribute` (0: from elsewhere) of `sourceRow` (-1:
    // the editor's value of every selected row); `remainder` is what the source keeps after a move.
    void BeginDrag(const QString &text, int sourceAttribute, int sourceRow, const QString &remainder);
    // The drop target under the pointer: `row` (-1: the selected rows), the attribute, and the
    // effect 0 none, 1 copy, 2 move, 4 exchange.
    void SetDropTarget(int row, int attribute, int effect);
    // Whether the cell shows a would-be text; with `text`, that text ("»" for an empty one).
    bool GetPreviewText(int row, int column, QString *text);

    bool WillChange(int row, int attribute) const;
    // The would-be text of the file's attribute; false when it does not change.
    bool ComputePreview(CMediaFile *file, int attribute, QString &out);

    // The timer and the pointer: `start` (re)arms the one timer with an interval, `stop`
    // disarms it, and OnTimer() is its tick. The preview drives its own QTimer through them;
    // tests drive them by hand.
    void setTimerDriver(std::function<void(int ms)> start, std::function<void()> stop);
    void setCursorSource(std::function<QPoint()> cursor) { m_cursor = std::move(cursor); }
    void OnTimer();

    // OperationServices::ChangePreview
    void beginDrag(const QString &text, int sourceAttribute, int sourceRow, const QString &extra) override
    {
        BeginDrag(text, sourceAttribute, sourceRow, extra);
    }
    void setDropTarget(int row, int attribute, int effect) override { SetDropTarget(row, attribute, effect); }
    void stop() override { Stop(); }
    void beginEditPreview(int attribute, int mode) override { BeginEditPreview(attribute, mode == 1); }
    void editPreviewText(const QString &text) override { SetEditText(text); }

private:
    enum class TimerUse { None, Hover, Edit };
    // Per file: would-be texts by attribute, and whether a parse or replace pass filled them.
    struct FileTexts {
        QHash<int, QString> texts;
        bool filled = false;
    };

    void startTimer(TimerUse use, int ms);
    void killTimer();
    void OnHoverTimer();
    void OnEditTimer();
    void InvalidateTargets();
    bool isDrag() const { return m_dropAttribute != 0; }
    bool computeDrag(CMediaFile *file, int attribute, QString &out) const;
    bool computePreset(CMediaFile *file, int attribute, FileTexts &texts, QString &out);
    const FindReplaceSettings &findReplace() const;
    const QList<uint8_t> &parsedAttributes() const;
    // Whether the values the expression reads of the file are in memory (or were read once);
    // when not, the file is read on a worker and the cells drawn again.
    bool valuesKnown(CMediaFile *file, const CMediaDynamicString &expression);
    void startReads();
    void filesRead(const std::vector<CMediaFile *> &files);

    List &m_list;
    bool m_active = false;
    QHash<const CMediaFile *, FileTexts> m_cache;
    Presets::PPtr m_current;
    Presets::PPtr m_pending;
    QRect m_hoverArea;
    // Edit preview.
    bool m_editing = false;
    bool m_isExpression = true;
    std::optional<QString> m_editText; // as the edit holds it now
    std::optional<QString> m_editSeen; // as the last tick found it
    bool m_editApplied = false;        // the preset holds a text the cells show
    int m_editCountdown = -1;
    // Drag preview.
    int m_dropAttribute = 0;
    int m_dropRow = -1;
    QString m_dragText;
    int m_dropEffect = 0;
    int m_sourceAttribute = 0;
    int m_sourceRow = -1;
    QString m_remainder;
    // The current find-and-replace preset's settings, read once per preview.
    mutable std::optional<FindReplaceSettings> m_findReplace;
    // The current parse preset's target attributes, collected once per preview: every cell the
    // list paints asks for them.
    mutable std::optional<QList<uint8_t>> m_parsedAttributes;
    // The attributes the current expression reads, collected once per text.
    std::optional<QList<uint8_t>> m_expressionReads;
    std::set<CMediaFile *> m_toRead;                              // waiting for the next worker (pinned)
    std::set<const CMediaFile *> m_readOnce;                      // read by a worker during this preview
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // the workers' answers find it gone

    TimerUse m_timerUse = TimerUse::None;
    QTimer m_timer;
    std::function<void(int)> m_startTimer;
    std::function<void()> m_stopTimer;
    std::function<QPoint()> m_cursor;
};

#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The property tree the encoder settings are edited on, without widgets: rows of label and
// value grouped under collapsible headers, values chosen from menus, numbers or yes/no, and
// choices that bring their own rows. The view in ui/ paints it and forwards input; tests drive
// it directly. UI thread only.
class CCtrlOptionTree {
public:
    class COptionTreeItem;
    // Called for every item with an id; `store` true moves the item's value into `data`.
    using ValueCallback = std::function<void(COptionTreeItem *item, bool store, void *data)>;
    // Gives the description of an item id when the item has none of its own.
    using DescriptionSource = std::function<QString(int id, int value)>;

    enum class Kind { Plain, Menu, Number, YesNo };
    enum class Key { Up, Down, Left, Right, Home, End, Tab, BackTab, Enter };

    class COptionTreeItem {
    public:
        COptionTreeItem(const QString &label, int id, const QString &description);
        virtual ~COptionTreeItem();
        COptionTreeItem(const COptionTreeItem &) = delete;
        COptionTreeItem &operator=(const COptionTreeItem &) = delete;

        virtual Kind kind() const { return Kind::Plain; }
        // False when the value is refused; the item then keeps what it showed.
        virtual bool SetValue(int value);
        virtual void SetValueText(const QString &text) { m_valueText = text; }
        virtual void ForEachValueItem(const ValueCallback &callback, bool store, void *data);
        virtual void InitValue() {}

        void Expand(bool expand);
        void SetLabel(const QString &label) { m_label = label; }

        const QString &label() const { return m_label; }
        const QString &description() const { return m_description; }
        const QString &valueText() const { return m_valueText; }
        int id() const { return m_id; }
        int value() const { return m_value; }
        bool isExpanded() const { return m_expanded; }
        bool isChanged() const { return m_changed; }
        // An expander is drawn for shown children and for stashed ones.
        bool hasExpander() const { return !m_children.empty() || m_hiddenChildren; }
        COptionTreeItem *parent() const { return m_parent; }
        std::size_t childCount() const { return m_children.size(); }
        bool isHeader() const;

    protected:
        friend class CCtrlOptionTree;
        using ItemList = std::vector<std::unique_ptr<COptionTreeItem>>;
        // Moves the children aside (collapsed, expander kept) or puts them back (expanded).
        void stashChildren();
        void showChildren();
        void adoptChildren(ItemList &list);
        void visitList(const ItemList &list, const ValueCallback &callback, bool store, void *data);

        QString m_label;
        QString m_description;
        QString m_valueText;
        int m_id = 0;
        int m_value = 0;
        bool m_expanded = false;
        bool m_changed = false;
        bool m_hiddenChildren = false;
        COptionTreeItem *m_parent = nullptr;
        ItemList m_children;
        ItemList m_stashed;
    };

    class COptionTreeItemMenu : public COptionTreeItem {
    public:
        static constexpr int NoLink = int(0x80000000);
        struct OTMenuItem {
            QString text; // "---" is a separator
            int value = 0;
            int link = NoLink;
            ItemList subItems;
        };
        using COptionTreeItem::COptionTreeItem;
        Kind kind() const override { return Kind::Menu; }
        bool SetValue(int value) override;
        void ForEachValueItem(const ValueCallback &callback, bool store, void *data) override;
        void InitValue() override;

        void AddChoice(int value, const QString &text);
        void AttachChildrenToLastChoice();
        void SetLastChoiceLink(int value);
        const std::vector<OTMenuItem> &choices() const { return m_choices; }

    private:
        int findIndex(int value) const;
        std::vector<OTMenuItem> m_choices;
        int m_shownFrom = -1; // the choice whose sub-items are the children now
        bool m_valueSet = false;
    };

    class COptionTreeItemNumber : public COptionTreeItem {
    public:
        using Formatter = std::function<QString(int id, int value)>;
        using COptionTreeItem::COptionTreeItem;
        Kind kind() const override { return Kind::Number; }
        bool SetValue(int value) override;

        void SetRange(int min, int max, bool enforced);
        void SetValueTable(const int *values, int count);
        void SetSpecial(int value, const QString &text);
        void SetFormat(const QString &printfFormat) { m_format = printfFormat; }
        void SetFormatter(Formatter formatter) { m_formatter = std::move(formatter); }

        // The drag: a state machine fed with horizontal mouse movement, so the view needs no
        // nested loop. Each move may step the value; the answer says whether it changed.
        void BeginDrag();
        bool DragMove(int dx);
        void EndDrag() { m_dragging = false; }
        bool isRanged() const { return m_ranged; }
        int dragPosition() const { return m_position; }
        int dragLower() const { return m_lower; }
        int dragUpper() const { return m_upper; }

    private:
        QString textFor(int value) const;
        bool m_ranged = false;
        bool m_hasSpecial = false;
        int m_min = 0;
        int m_max = 0;
        int m_special = 0;
        QString m_format;
        QString m_specialText;
        std::vector<int> m_table;
        Formatter m_formatter;
        bool m_dragging = false;
        double m_accumulator = 0;
        double m_speed = 0;
        int m_position = 0;
        int m_lower = 0;
        int m_upper = 0;
    };

    class COptionTreeItemYesNo : public COptionTreeItem {
    public:
        COptionTreeItemYesNo(const QString &label, int id, const QString &description);
        Kind kind() const override { return Kind::YesNo; }
        bool SetValue(int value) override;
    };

    CCtrlOptionTree();
    ~CCtrlOptionTree();
    CCtrlOptionTree(const CCtrlOptionTree &) = delete;
    CCtrlOptionTree &operator=(const CCtrlOptionTree &) = delete;

    // Takes ownership; appends as the last child of `parent` (the root when null).
    COptionTreeItem *InsertItem(COptionTreeItem *item, COptionTreeItem *parent = nullptr);
    template <class T> T *Insert(T *item, COptionTreeItem *parent = nullptr)
    {
        InsertItem(item, parent);
        return item;
    }
    COptionTreeItem *root() { return &m_root; }

    // Loading (store false) also fills hidden rows; storing visits only what is shown.
    void ApplyValues(const ValueCallback &callback, bool store, void *data);
    // Menus pick their first choice, or keep a value set before.
    void InitValues();
    // A user's change: sets the mark that draws the value bold, and shows the new rows.
    bool UserSetValue(COptionTreeItem *item, int value);

    QList<COptionTreeItem *> drawnRows() const;
    COptionTreeItem *selection() const { return m_selection; }
    void SetSelection(COptionTreeItem *item);
    // Keyboard navigation; answers the item to activate (Tab, Enter), if any.
    COptionTreeItem *HandleKey(Key key);

    void SetDefaultInfo(bool show, const QString &title, const QString &text);
    void SetDescriptionSource(DescriptionSource source) { m_descriptionSource = std::move(source); }
    QString infoTitle() const;
    QString infoText() const;

    int labelColumn() const { return m_labelColumn; }
    // Limits for a pane `paneWidth` pixels wide.
    void SetLabelColumn(int width, int paneWidth);
    void EndDividerDrag(int x, int paneWidth);

    // Called after every change of rows or values, so a view can repaint.
    void SetChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }
    void notifyChanged() const;

private:
    COptionTreeItem m_root;
    COptionTreeItem *m_selection = nullptr;
    int m_labelColumn = 150;
    bool m_showDefaultInfo = false;
    QString m_defaultTitle;
    QString m_defaultText;
    DescriptionSource m_descriptionSource;
    std::function<void()> m_listener;
};

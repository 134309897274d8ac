/*
 * Keeps the option rows as a tree of owned items under a hidden root, with values, shown and
 * stashed children and change marks held in the items, and view state (selection, label column,
 * info text) held in the tree. Item kinds override SetValue to format their text and to show or
 * stash rows: menus swap in rows owned by their choices, while numbers and yes/no hide rows on one
 * value. The tree walks items to load or store values, to list drawn rows and to move the
 * selection by key, and it calls the change listener after each change.
 */
#include "transcoding/CtrlOptionTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Item = CCtrlOptionTree::COptionTreeItem;

CCtrlOptionTree::COptionTreeItem::COptionTreeItem(const QString &label, int id, const QString &description)
    : m_label(label)
    , m_description(description)
    , m_id(id)
{}

CCtrlOptionTree::COptionTreeItem::~COptionTreeItem() = default;

bool CCtrlOptionTree::COptionTreeItem::SetValue(int value)
{
    m_value = value;
    return true;
}

bool CCtrlOptionTree::COptionTreeItem::isHeader() const
{
    // A header's parent is an item without a parent, such as the root, so the root's direct
    // children count as headers.
    return m_parent && !m_parent->m_parent;
}

void CCtrlOptionTree::COptionTreeItem::Expand(bool expand)
{
    // An item without shown children never counts as expanded, so drawnRows and the Left/Right
    // keys only open what has rows.
    m_expanded = expand && !m_children.empty();
}

void CCtrlOptionTree::COptionTreeItem::visitList(const ItemList &list, const ValueCallback &callback,
                                                 bool store, void *data)
{
    for (const auto &item : list)
        item->ForEachValueItem(callback, store, data);
}

void CCtrlOptionTree::COptionTreeItem::ForEachValueItem(const ValueCallback &callback, bool store, void *data)
{
    // Items with id 0, the root included, only group rows and give the callback nothing.
    if (m_id != 0)
        callback(this, store, data);
    visitList(m_children, callback, store, data);
    // Loading also reaches stashed rows so they hold their values when shown later; storing skips
    // them.
    if (!store)
        visitList(m_stashed, callback, store, data);
}

void CCtrlOptionTree::COptionTreeItem::adoptChildren(ItemList &list)
{
    for (auto &item : list)
        item->m_parent = this;
}

void CCtrlOptionTree::COptionTreeItem::stashChildren()
{
    // Nothing to stash leaves m_hiddenChildren as it was, so no expander appears for an item
    // without rows.
    if (m_children.empty())
        return;
    for (auto &item : m_children)
        m_stashed.push_back(std::move(item));
    m_children.clear();
    m_hiddenChildren = true;
    m_expanded = false;
}

void CCtrlOptionTree::COptionTreeItem::showChildren()
{
    // Stashed rows are appended after any children shown now; Expand then opens the item only if
    // some row is there.
    for (auto &item : m_stashed)
        m_children.push_back(std::move(item));
    m_stashed.clear();
    m_hiddenChildren = false;
    Expand(true);
}

// --- menu ------------------------------------------------------------------------------------

void CCtrlOptionTree::COptionTreeItemMenu::AddChoice(int value, const QString &text)
{
    OTMenuItem choice;
    choice.value = value;
    choice.text = text;
    m_choices.push_back(std::move(choice));
}

void CCtrlOptionTree::COptionTreeItemMenu::AttachChildrenToLastChoice()
{
    // Without a choice to hold them, the children stay where they are.
    if (m_choices.empty())
        return;
    auto &target = m_choices.back().subItems;
    // The rows stay out of the tree until SetValue picks this choice, and the expander stays drawn
    // meanwhile.
    for (auto &item : m_children)
        target.push_back(std::move(item));
    m_children.clear();
    m_hiddenChildren = true;
    m_expanded = false;
}

void CCtrlOptionTree::COptionTreeItemMenu::SetLastChoiceLink(int value)
{
    // NoLink stands for no link, so passing it leaves the last choice as it was.
    if (!m_choices.empty() && value != NoLink)
        m_choices.back().link = value;
}

int CCtrlOptionTree::COptionTreeItemMenu::findIndex(int value) const
{
    // The first matching choice wins; separators carry a value like any choice but can never be
    // selected.
    for (std::size_t i = 0; i < m_choices.size(); ++i)
        if (m_choices[i].value == value && m_choices[i].text != QLatin1String("---"))
            return int(i);
    return -1;
}

bool CCtrlOptionTree::COptionTreeItemMenu::SetValue(int value)
{
    // An unknown value is refused before anything changes, so the menu keeps its value, text and
    // rows.
    const int index = findIndex(value);
    if (index < 0)
        return false;
    m_value = value;
    m_valueSet = true;
    m_valueText = m_choices[std::size_t(index)].text;
    // The children go back to the choice they came from before the new choice's rows come in.
    if (m_shownFrom >= 0) {
        auto &back = m_choices[std::size_t(m_shownFrom)].subItems;
        for (auto &item : m_children)
            back.push_back(std::move(item));
        m_children.clear();
        m_shownFrom = -1;
    }
    int from = index;
    // A choice without rows of its own but with a link shows the rows of the choice whose value is
    // the link: with choices 10 (with rows) and 20 linked to 10, SetValue(20) takes choice 10's
    // rows and sets m_shownFrom to its index. An unknown link leaves the choice rowless.
    if (m_choices[std::size_t(from)].subItems.empty() && m_choices[std::size_t(from)].link != NoLink) {
        const int linked = findIndex(m_choices[std::size_t(from)].link);
        if (linked >= 0)
            from = linked;
    }
    auto &rows = m_choices[std::size_t(from)].subItems;
    if (!rows.empty()) {
        for (auto &item : rows)
            m_children.push_back(std::move(item));
        rows.clear();
        // The moved rows now answer parent() with this menu, which SetSelection and isHeader rely
        // on.
        adoptChildren(m_children);
        m_shownFrom = from;
        Expand(true); // rows that come with a choice are shown open, as stashed rows are
    }
    m_hiddenChildren = false;
    // The expander stays when rows sit in some choice but none are shown: with choices 10 (rows)
    // and 30 (none), SetValue(30) returns the rows to 10 and leaves m_hiddenChildren true and the
    // item collapsed.
    for (const auto &choice : m_choices)
        if (!choice.subItems.empty())
            m_hiddenChildren = m_children.empty();
    if (m_children.empty())
        m_expanded = false;
    return true;
}

void CCtrlOptionTree::COptionTreeItemMenu::InitValue()
{
    // A value set earlier is applied again so its rows move in; otherwise the first non-separator
    // choice is taken, and a menu holding only separators sets nothing.
    if (m_valueSet)
        SetValue(m_value);
    else
        for (const auto &choice : m_choices)
            if (choice.text != QLatin1String("---")) {
                SetValue(choice.value);
                break;
            }
}

void CCtrlOptionTree::COptionTreeItemMenu::ForEachValueItem(const ValueCallback &callback, bool store,
                                                            void *data)
{
    COptionTreeItem::ForEachValueItem(callback, store, data);
    // Loading also visits rows parked in choices, so every choice's rows are filled before any is
    // shown; storing sees only the shown rows through the base walk.
    if (!store)
        for (const auto &choice : m_choices)
            visitList(choice.subItems, callback, store, data);
}

// --- number ----------------------------------------------------------------------------------

void CCtrlOptionTree::COptionTreeItemNumber::SetRange(int min, int max, bool enforced)
{
    m_min = min;
    m_max = max;
    m_ranged = enforced;
}

void CCtrlOptionTree::COptionTreeItemNumber::SetValueTable(const int *values, int count)
{
    // The table is copied; once set, SetValue accepts only its entries (and the special value),
    // and the range is not checked.
    m_table.assign(values, values + count);
}

void CCtrlOptionTree::COptionTreeItemNumber::SetSpecial(int value, const QString &text)
{
    m_hasSpecial = true;
    m_special = value;
    m_specialText = text;
}

QString CCtrlOptionTree::COptionTreeItemNumber::textFor(int value) const
{
    // The special value's text wins over format and formatter, and a format, when set, wins over
    // the formatter.
    if (m_hasSpecial && value == m_special)
        return m_specialText;
    if (!m_format.isEmpty())
        return QString::asprintf(m_format.toLatin1().constData(), value);
    if (m_formatter)
        return m_formatter(m_id, value);
    return QString::number(value);
}

bool CCtrlOptionTree::COptionTreeItemNumber::SetValue(int value)
{
    // The special value is accepted even outside the table or range.
    const bool special = m_hasSpecial && value == m_special;
    if (!special) {
        if (!m_table.empty()) {
            if (std::find(m_table.begin(), m_table.end(), value) == m_table.end())
                return false;
        } else if (m_ranged && (value < m_min || value > m_max)) {
            return false;
        }
    }
    m_value = value;
    m_valueText = textFor(value);
    // Only items with a special value hide rows: the special value stashes them and any other
    // value brings them back.
    if (m_hasSpecial) {
        if (special)
            stashChildren();
        else if (m_hiddenChildren)
            showChildren();
    }
    return true;
}

void CCtrlOptionTree::COptionTreeItemNumber::BeginDrag()
{
    m_dragging = true;
    m_accumulator = 0;
    m_speed = 0;
    // The special value sits one step below the lowest position. A table's positions start
    // at 0 whatever the special value is, so every entry and the special value stay reachable.
    const bool belowMin = m_hasSpecial && (!m_table.empty() || m_min != m_special);
    // Example: range 1..10 with special 0 gives lower 0 and upper 10, and position 0 maps to the
    // special value. When the special value equals m_min without a table, no extra position is
    // added.
    m_lower = belowMin ? m_min - 1 : m_min;
    m_upper = m_max;
    if (m_hasSpecial && m_value == m_special) {
        m_position = m_lower;
    } else if (!m_table.empty()) {
        const auto it = std::find(m_table.begin(), m_table.end(), m_value);
        // A value missing from the table starts the drag at m_min.
        m_position = it == m_table.end() ? m_min : int(it - m_table.begin());
    } else {
        // Without a table, the position is the value itself.
        m_position = m_value;
    }
}

bool CCtrlOptionTree::COptionTreeItemNumber::DragMove(int dx)
{
    if (!m_dragging || dx == 0)
        return false;
    m_accumulator += dx;
    // The speed follows the movement while it keeps its direction, so a fast sweep steps
    // faster than a slow one.
    if (m_speed == 0 || (dx > 0) == (m_speed > 0))
        m_speed = (9 * m_speed + dx) / 10;
    else
        m_speed = 0;
    // Example: a speed of 50 gives a factor of about 3.9 steps per pixel, while any speed up to 20
    // gives 0.5.
    double factor = std::abs(m_speed) > 20 ? std::log(std::abs(m_speed)) : 0.5;
    if (m_ranged && m_upper - m_lower < 20)
        factor = (m_upper - m_lower) * 0.019542156 + 0.1091569;
    // Truncates toward zero: with factor 0.5, dx 1 gives 0 steps and the pixel stays accumulated;
    // dx 3 gives 1 step and the leftover half is dropped by the reset below.
    const int steps = int(m_accumulator * factor);
    if (steps == 0)
        return false;
    m_accumulator = 0;
    // Added in 64 bits so the clamp sees the true sum.
    long long position = (long long)m_position + steps;
    const bool bounded = m_ranged || !m_table.empty();
    // Only an enforced range or a table stops the position at the drag bounds.
    if (bounded)
        position = std::clamp<long long>(position, m_lower, m_upper);
    m_position = int(position);
    int value = m_position;
    // Positions below the lowest one (0 for a table, m_min otherwise) mean the special value;
    // table positions are indices, clamped into the table.
    if (m_hasSpecial && m_position < (m_table.empty() ? m_min : 0))
        value = m_special;
    else if (!m_table.empty())
        value = m_table[std::size_t(std::clamp(m_position, 0, int(m_table.size()) - 1))];
    const int before = m_value;
    // SetValue may refuse the value, so the answer compares the value before and after.
    SetValue(value);
    return m_value != before;
}

// --- yes/no ----------------------------------------------------------------------------------

CCtrlOptionTree::COptionTreeItemYesNo::COptionTreeItemYesNo(const QString &label, int id,
                                                            const QString &description)
    : COptionTreeItem(label, id, description)
{
    // The value starts at 0, so the text starts matching it.
    m_valueText = QStringLiteral("No");
}

bool CCtrlOptionTree::COptionTreeItemYesNo::SetValue(int value)
{
    m_value = value;
    m_valueText = value ? QStringLiteral("Yes") : QStringLiteral("No");
    // Any nonzero value counts as yes and brings back stashed rows; zero stashes the current rows.
    if (value) {
        if (m_hiddenChildren)
            showChildren();
    } else {
        stashChildren();
    }
    return true;
}

// --- tree ------------------------------------------------------------------------------------

CCtrlOptionTree::CCtrlOptionTree()
    : m_root(QString(), 0, QString())
{
    m_root.m_expanded = true;
}

CCtrlOptionTree::~CCtrlOptionTree() = default;

Item *CCtrlOptionTree::InsertItem(Item *item, Item *parent)
{
    Item *to = parent ? parent : &m_root;
    // From here the parent's list owns the item; the raw pointer is returned for further set-up.
    item->m_parent = to;
    to->m_children.emplace_back(item);
    notifyChanged();
    return item;
}

void CCtrlOptionTree::ApplyValues(const ValueCallback &callback, bool store, void *data)
{
    // Only the root's children are walked, since the root has id 0 and nothing to apply.
    for (std::size_t i = 0; i < m_root.m_children.size(); ++i)
        m_root.m_children[i]->ForEachValueItem(callback, store, data);
    // After loading, the change marks on shown and stashed rows are cleared, so only later user
    // edits show bold, and the first header opens.
    if (!store) {
        const std::function<void(Item *)> clear = [&clear](Item *item) {
            item->m_changed = false;
            for (const auto &child : item->m_children)
                clear(child.get());
            for (const auto &child : item->m_stashed)
                clear(child.get());
        };
        clear(&m_root);
        if (!m_root.m_children.empty())
            m_root.m_children.front()->Expand(true);
    }
    notifyChanged();
}

void CCtrlOptionTree::InitValues()
{
    // Each item is initialised before its lists are walked, so a menu's newly shown rows are
    // reached as children and the rows still in its choices through choices().
    const std::function<void(Item *)> init = [&init](Item *item) {
        item->InitValue();
        for (std::size_t i = 0; i < item->m_children.size(); ++i)
            init(item->m_children[i].get());
        for (std::size_t i = 0; i < item->m_stashed.size(); ++i)
            init(item->m_stashed[i].get());
        if (auto *menu = dynamic_cast<COptionTreeItemMenu *>(item))
            for (const auto &choice : menu->choices())
                for (const auto &sub : choice.subItems)
                    init(sub.get());
    };
    init(&m_root);
    notifyChanged();
}

bool CCtrlOptionTree::UserSetValue(Item *item, int value)
{
    // A refused value returns false without a mark; an accepted value marks the item only when it
    // differs, so choosing the current value again leaves it plain.
    const int before = item->value();
    if (!item->SetValue(value))
        return false;
    if (item->value() != before)
        item->m_changed = true;
    item->Expand(true);
    notifyChanged();
    return true;
}

QList<Item *> CCtrlOptionTree::drawnRows() const
{
    QList<Item *> rows;
    const std::function<void(const Item *)> walk = [&](const Item *item) {
        // Pre-order: a row, then its descendants while it is expanded; the root itself is never a
        // row.
        for (const auto &child : item->m_children) {
            rows.append(child.get());
            if (child->m_expanded)
                walk(child.get());
        }
    };
    walk(&m_root);
    return rows;
}

void CCtrlOptionTree::SetSelection(Item *item)
{
    if (item) // a selected row is made visible: its ancestors open
        for (Item *p = item->m_parent; p && p != &m_root; p = p->m_parent)
            p->Expand(true);
    // A null item clears the selection, and the info pane falls back to the default text.
    m_selection = item;
    notifyChanged();
}

Item *CCtrlOptionTree::HandleKey(Key key)
{
    const QList<Item *> rows = drawnRows();
    if (rows.isEmpty())
        return nullptr;
    // -1 when nothing is selected or when the selection sits inside a collapsed row.
    const int at = m_selection ? int(rows.indexOf(m_selection)) : -1;
    // Clamping keeps Up on the first row and Down on the last instead of wrapping.
    const auto select = [&](int index) { SetSelection(rows[std::clamp(index, 0, int(rows.size()) - 1)]); };
    switch (key) {
    case Key::Left:
        // Left on an open row closes it; on any other row it acts as Up.
        if (m_selection && m_selection->m_expanded && !m_selection->m_children.empty()) {
            m_selection->m_expanded = false;
            notifyChanged();
            return nullptr;
        }
        [[fallthrough]];
    case Key::Up:
        // With no drawn selection, Up starts from the last row and Down from the first.
        select(at < 0 ? int(rows.size()) - 1 : at - 1);
        return nullptr;
    case Key::Right:
        if (m_selection && !m_selection->m_expanded && !m_selection->m_children.empty()) {
            m_selection->Expand(true);
            notifyChanged();
            return nullptr;
        }
        [[fallthrough]];
    case Key::Down:
        select(at < 0 ? 0 : at + 1);
        return nullptr;
    case Key::Home:
        select(0);
        return nullptr;
    case Key::End:
        select(int(rows.size()) - 1);
        return nullptr;
    case Key::Tab:
    case Key::BackTab: {
        // Tab moves between value rows only: it does nothing from a header, with no selection or
        // past either end, and it answers the row reached so the view can activate it.
        if (!m_selection || m_selection->isHeader())
            return nullptr;
        const int next = at + (key == Key::Tab ? 1 : -1);
        if (next < 0 || next >= rows.size())
            return nullptr;
        select(next);
        return m_selection;
    }
    case Key::Enter:
        // Answers null when nothing is selected.
        return m_selection;
    }
    return nullptr;
}

void CCtrlOptionTree::SetDefaultInfo(bool show, const QString &title, const QString &text)
{
    m_showDefaultInfo = show;
    m_defaultTitle = title;
    m_defaultText = text;
    notifyChanged();
}

QString CCtrlOptionTree::infoTitle() const
{
    if (m_selection)
        return m_selection->label();
    return m_showDefaultInfo ? m_defaultTitle : QString();
}

QString CCtrlOptionTree::infoText() const
{
    if (!m_selection)
        return m_showDefaultInfo ? m_defaultText : QString();
    // The item's own description wins; the source is asked only for items without one, and it gets
    // the current value.
    if (!m_selection->description().isEmpty() || !m_descriptionSource)
        return m_selection->description();
    return m_descriptionSource(m_selection->id(), m_selection->value());
}

void CCtrlOptionTree::SetLabelColumn(int width, int paneWidth)
{
    // At least 16 pixels and at most 16 fewer than the pane: pane 100 and width 200 give 84. In a
    // pane under 32 pixels the lower limit wins.
    m_labelColumn = std::max(16, std::min(width, paneWidth - 16));
    notifyChanged();
}

void CCtrlOptionTree::EndDividerDrag(int x, int paneWidth)
{
    // A dragged divider has wider margins: x 10 gives 41, and in a 300-pixel pane x 290 gives 275.
    m_labelColumn = std::max(41, std::min(x, paneWidth - 25));
    notifyChanged();
}

void CCtrlOptionTree::notifyChanged() const
{
    if (m_listener)
        m_listener();
}

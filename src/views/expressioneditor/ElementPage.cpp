/*
 * Builds an assistant page: a form of modifier controls beside a list of alternatives, which are
 * attribute rows or case texts, and on group pages a button that picks the group kind. setOptions
 * loads an ElementOptions with the page's own signals muted. options() lays the controls' current
 * values over the stored copy, so fields with no control pass through unchanged (extra
 * replacements, fill, attributes, cases, kind). A user edit in any control emits changed. List
 * actions edit the stored copy, refill the list and emit changed. Choosing a case emits caseChosen
 * with its span.
 */
#include "ElementPage.h"

#include "fields/Fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using DS = CMediaDynamicString;

// The position in each of these arrays is the value that is stored. The first entry is empty and
// means no change, so letterCase 2 is "Title Case" and acronym 3 is "Dot".
const char *const kCaseNames[] = {"", "lower case", "Title Case", "UPPER CASE", "Sentence case"};
const char *const kAcronymNames[] = {
    "", "No separator (ABC)", "Space (A B C)", "Dot (A.B.C)", "Dash (A-B-C)", "Star (A*B*C)"};
// These are only suggestions in an editable combo box; whatever text it holds is stored as the
// number format.
const char *const kNumberMasks[] = {"", "0", "00", "000", "0000"};
const char kNewEntry[] = "...";

// Zero shows as a blank, so a count that was never set looks empty instead of showing 0.
QSpinBox *countBox(int maximum)
{
    auto *box = new QSpinBox;
    box->setRange(0, maximum);
    box->setSpecialValueText(QStringLiteral(" "));
    return box;
}

} // namespace

// chooseAttribute may be empty. In that case right-clicking the "..." row on an attribute page
// does nothing.
ElementPage::ElementPage(Mode mode, std::function<int(const QPoint &)> chooseAttribute, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_chooseAttribute(std::move(chooseAttribute))
{
    setObjectName(mode == Mode::Attribute ? QStringLiteral("AttributePage") : QStringLiteral("GroupPage"));
    auto *title = new QLabel(mode == Mode::Attribute ? QStringLiteral("Advanced attribute formatting")
                                                     : QStringLiteral("Advanced sub-expression formatting"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    // The trim limits equal the 0xFFFF clamp that putModifiers applies, so every value shown here
    // survives the write-back.
    m_trimLeft = countBox(0xFFFF);
    m_trimRight = countBox(0xFFFF);
    m_maxLength = countBox(99999);
    m_maxLength->setObjectName(QStringLiteral("MaxLength"));
    m_cropLeft = new QCheckBox(QStringLiteral("Crop Left"));
    m_cropLeft->setObjectName(QStringLiteral("CropLeft"));
    m_trimChars = new QLineEdit;
    m_find = new QLineEdit;
    m_replace = new QLineEdit;
    m_numberFormat = new QComboBox;
    m_numberFormat->setEditable(true);
    for (const char *mask : kNumberMasks)
        m_numberFormat->addItem(QString::fromLatin1(mask));
    m_case = new QComboBox;
    m_case->setObjectName(QStringLiteral("LetterCase"));
    for (const char *name : kCaseNames)
        m_case->addItem(QString::fromLatin1(name));
    m_acronym = new QComboBox;
    for (const char *name : kAcronymNames)
        m_acronym->addItem(QString::fromLatin1(name));

    auto *trims = new QHBoxLayout;
    trims->addWidget(new QLabel(QStringLiteral("Left")));
    trims->addWidget(m_trimLeft);
    trims->addWidget(new QLabel(QStringLiteral("Right")));
    trims->addWidget(m_trimRight);
    auto *length = new QHBoxLayout;
    length->addWidget(m_maxLength);
    length->addWidget(m_cropLeft);
    auto *replace = new QHBoxLayout;
    replace->addWidget(m_find);
    replace->addWidget(new QLabel(QStringLiteral("with")));
    replace->addWidget(m_replace);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Trim characters:"), trims);
    form->addRow(QStringLiteral("Max Length:"), length);
    form->addRow(QStringLiteral("Trim:"), m_trimChars);
    form->addRow(QStringLiteral("Replace:"), replace);
    form->addRow(QStringLiteral("Numbers Format:"), m_numberFormat);
    form->addRow(QStringLiteral("Letter Case:"), m_case);
    form->addRow(QStringLiteral("Make Acronym:"), m_acronym);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("AlternativesList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &ElementPage::showListMenu);
    // Only rows that have a known span emit caseChosen. The "..." row, and a case inserted since
    // the last setOptions, have no span and are ignored.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        if (m_mode == Mode::Group && row >= 0 && row < m_caseSpans.size())
            emit caseChosen(m_caseSpans[row].first, m_caseSpans[row].second);
    });
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(mode == Mode::Attribute
                                   ? QStringLiteral("If this attribute is not set in a file, try:")
                                   : QStringLiteral("If this sub-expression fails, try next:")));
    side->addWidget(m_list, 1);
    if (mode == Mode::Group) {
        side->addWidget(new QLabel(QStringLiteral("If all of the above fail:")));
        m_kind = new QPushButton;
        m_kind->setObjectName(QStringLiteral("GroupKind"));
        m_kind->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 6px;"));
        // Each action carries its kind in its data. A dismissed menu returns null and leaves the
        // kind unchanged.
        connect(m_kind, &QPushButton::clicked, this, [this] {
            QMenu menu(this);
            for (int kind : {int(DS::SK_GROUP), int(DS::SK_GROUP_FORCED), int(DS::SK_GROUP_STRICT)})
                menu.addAction(ElementOptions::groupKindCaption(kind))->setData(kind);
            if (QAction *chosen = menu.exec(m_kind->mapToGlobal(m_kind->rect().bottomLeft())))
                setGroupKind(chosen->data().toInt());
        });
        side->addWidget(m_kind);
    }

    auto *columns = new QHBoxLayout;
    columns->addLayout(form, 3);
    columns->addLayout(side, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(columns, 1);

    // Line edits report on textEdited, so only typing counts. Spin boxes and combo boxes report on
    // any change, which is why setOptions has to mute the page.
    const auto report = [this] { emit changed(); };
    for (QSpinBox *box : {m_trimLeft, m_trimRight, m_maxLength})
        connect(box, &QSpinBox::valueChanged, this, report);
    connect(m_cropLeft, &QCheckBox::toggled, this, report);
    for (QLineEdit *edit : {m_trimChars, m_find, m_replace})
        connect(edit, &QLineEdit::textEdited, this, report);
    connect(m_numberFormat, &QComboBox::currentTextChanged, this, report);
    connect(m_case, &QComboBox::currentIndexChanged, this, report);
    connect(m_acronym, &QComboBox::currentIndexChanged, this, report);
}

void ElementPage::setOptions(const ElementOptions &options, const QList<QPair<int, int>> &caseSpans)
{
    // Blocking this page's own signals is enough. The child controls still emit while they are
    // set, but the report lambda's changed is suppressed.
    const QSignalBlocker blocker(this);
    m_options = options;
    m_caseSpans = caseSpans;
    m_trimLeft->setValue(options.trimLeft);
    m_trimRight->setValue(options.trimRight);
    m_maxLength->setValue(options.maxLength);
    m_cropLeft->setChecked(options.cropLeft);
    m_trimChars->setText(options.trimChars);
    m_find->setText(options.replaceFind);
    m_replace->setText(options.replaceWith);
    m_numberFormat->setCurrentText(options.numberFormat);
    // An index outside the combo box leaves no current item. options() then reads the value back
    // as 0.
    m_case->setCurrentIndex(options.letterCase);
    m_acronym->setCurrentIndex(options.acronym);
    if (m_kind)
        m_kind->setText(ElementOptions::groupKindCaption(options.groupKind));
    fillList();
}

ElementOptions ElementPage::options() const
{
    // Starting from the stored copy keeps the attributes, cases, kind and fields without controls,
    // and the controls only overwrite their own values.
    ElementOptions options = m_options;
    options.trimLeft = m_trimLeft->value();
    options.trimRight = m_trimRight->value();
    options.maxLength = m_maxLength->value();
    options.cropLeft = m_cropLeft->isChecked();
    options.trimChars = m_trimChars->text();
    options.replaceFind = m_find->text();
    options.replaceWith = m_replace->text();
    options.numberFormat = m_numberFormat->currentText();
    // currentIndex is -1 when no item is current, and it is stored as 0, meaning no change.
    options.letterCase = qMax(0, m_case->currentIndex());
    options.acronym = qMax(0, m_acronym->currentIndex());
    return options;
}

void ElementPage::fillList()
{
    m_list->clear();
    if (m_mode == Mode::Attribute) {
        for (const uint8_t row : m_options.attributes) {
            const int shown = int(row);
            // The shown name comes from the field table indexed by the row, and the row number is
            // also kept in the item's UserRole.
            auto *item = new QListWidgetItem(QString::fromUtf8(g_Fields[shown].Name), m_list);
            item->setData(Qt::UserRole, int(row));
        }
    } else {
        for (const QString &kase : m_options.cases)
            new QListWidgetItem(kase, m_list);
    }
    // The "..." row is always last. showListMenu relies on this to tell it apart from real
    // alternatives.
    new QListWidgetItem(QString::fromLatin1(kNewEntry), m_list);
}

bool ElementPage::removeAlternative(int row)
{
    // An element keeps at least one attribute: the list holds it and the "..." row.
    if (m_mode != Mode::Attribute || m_list->count() <= 2 || row < 0 ||
        row >= int(m_options.attributes.size()))
        return false;
    // List rows follow the attributes in order, so row n erases the nth alternative and later rows
    // move up by one.
    m_options.attributes.erase(m_options.attributes.begin() + row);
    fillList();
    emit changed();
    return true;
}

void ElementPage::addAlternative(int attributeRow)
{
    // Rows at or below FieldNone and rows past the field table are ignored. A chooser result that
    // names no field therefore adds nothing.
    if (m_mode != Mode::Attribute || attributeRow <= FieldNone || attributeRow >= kFieldCount)
        return;
    m_options.attributes.push_back(uint8_t(attributeRow));
    fillList();
    emit changed();
}

void ElementPage::insertCase()
{
    if (m_mode != Mode::Group)
        return;
    // The new case starts empty and gets no span. It becomes clickable only after the next
    // setOptions supplies spans.
    m_options.cases.append(QString());
    fillList();
    emit changed();
}

void ElementPage::setGroupKind(int kind)
{
    // The guard also makes sure m_kind exists, since only group pages create the button.
    if (m_mode != Mode::Group)
        return;
    m_options.groupKind = kind;
    m_kind->setText(ElementOptions::groupKindCaption(kind));
    emit changed();
}

void ElementPage::showListMenu(const QPoint &position)
{
    QListWidgetItem *item = m_list->itemAt(position);
    if (!item)
        return;
    const int row = m_list->row(item);
    // The last row is the "..." entry, so the add actions are offered there and edit actions on
    // every other row.
    const bool newEntry = row == m_list->count() - 1;
    const QPoint global = m_list->viewport()->mapToGlobal(position);
    if (m_mode == Mode::Attribute) {
        if (newEntry) {
            if (m_chooseAttribute)
                addAlternative(m_chooseAttribute(global));
            return;
        }
        QMenu menu(this);
        QAction *remove = menu.addAction(QStringLiteral("Remove"));
        // The action is disabled while only one attribute remains. removeAlternative checks the
        // same limit again when it is called directly.
        remove->setEnabled(m_list->count() > 2);
        if (menu.exec(global) == remove)
            removeAlternative(row);
        return;
    }
    if (newEntry) {
        QMenu menu(this);
        QAction *insert = menu.addAction(QStringLiteral("Insert Alternative"));
        if (menu.exec(global) == insert)
            insertCase();
    } else if (row < m_caseSpans.size()) {
        emit caseChosen(m_caseSpans[row].first, m_caseSpans[row].second);
    }
}

/*
 * A Qt Find and Replace dialog over a FindReplaceSettings record kept as text. Each constructor
 * parses the text and loads it into m_form, the working state. The widgets are views of m_form:
 * showForm copies the form into them, and readControls copies them back. Handlers that change the
 * form call readControls first so typed text is not lost, then redraw. accept() stores the form
 * into the text, closes the dialog, and in command mode also runs the text as a temporary Find And
 * Replace preset.
 */
#include "DlgFindReplace.h"

#include "PresetMenus.h"

#include "fields/Fields.h"
#include "settings/Preset.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

// The text pointer is dereferenced at once, so it must not be null.
CDlgFindReplace::CDlgFindReplace(QString *presetText, QWidget *parent)
    : QDialog(parent)
    , m_text(presetText)
    , m_presetMode(true)
{
    FindReplaceSettings settings;
    settings.Exchange(*m_text, false);
    m_form.Load(settings);
    build();
}

// A null QString means "not given". An empty but non-null find or replace still overwrites the
// stored one, so passing QString("") clears it.
CDlgFindReplace::CDlgFindReplace(QString *settingText, const QString &find, const QString &replace,
                                 int attribute, QWidget *parent)
    : QDialog(parent)
    , m_text(settingText)
    , m_presetMode(false)
{
    FindReplaceSettings settings;
    settings.Exchange(*m_text, false);
    if (!find.isNull())
        settings.m_find = find;
    if (!replace.isNull())
        settings.m_replace = replace;
    // A non-zero attribute replaces the whole list with that one entry, narrowed to uint8_t.
    if (attribute)
        settings.m_attributes = {uint8_t(attribute)};
    m_form.Load(settings);
    build();
}

void CDlgFindReplace::build()
{
    setWindowTitle(QStringLiteral("Find and Replace"));
    auto *layout = new QVBoxLayout(this);

    // Page 0 holds the single find/replace pair and page 1 the table of pairs. showForm picks the
    // page from m_tableMode.
    m_texts = new QStackedWidget(this);
    auto *simple = new QWidget(m_texts);
    auto *grid = new QGridLayout(simple);
    grid->setContentsMargins(0, 0, 0, 0);
    m_find = new QLineEdit(simple);
    m_replace = new QLineEdit(simple);
    m_find->setObjectName(QStringLiteral("FindText"));
    m_replace->setObjectName(QStringLiteral("ReplaceText"));
    grid->addWidget(new QLabel(QStringLiteral("Find:"), simple), 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Replace With:"), simple), 1, 0);
    grid->addWidget(m_replace, 1, 1);
    m_table = new QTableWidget(0, 2, m_texts);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Find"), QStringLiteral("Replace With")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_texts->addWidget(simple);
    m_texts->addWidget(m_table);
    layout->addWidget(m_texts);

    auto *options = new QHBoxLayout;
    m_more = new QPushButton(this);
    m_matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_selectedOnly = new QCheckBox(QStringLiteral("Selected files only"), this);
    auto *addRow = new QPushButton(QStringLiteral("Add Row"), this);
    options->addWidget(m_more);
    options->addWidget(addRow);
    options->addWidget(m_matchCase);
    options->addWidget(m_selectedOnly);
    layout->addLayout(options);

    auto *group = new QGroupBox(QStringLiteral("Lookup the following attributes only"), this);
    auto *groupLayout = new QHBoxLayout(group);
    m_attributes = new QListWidget(group);
    m_attributes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    groupLayout->addWidget(m_attributes);
    auto *buttons = new QVBoxLayout;
    auto *defaults = new QPushButton(QStringLiteral("Default"), group);
    auto *insert = new QPushButton(QStringLiteral("Insert »"), group);
    auto *clearLines = new QPushButton(QStringLiteral("Clear Line(s)"), group);
    auto *clearAll = new QPushButton(QStringLiteral("Clear All"), group);
    auto *fileName = new QPushButton(QStringLiteral("Filename"), group);
    for (QPushButton *b : {defaults, insert, clearLines, clearAll, fileName})
        buttons->addWidget(b);
    buttons->addStretch();
    groupLayout->addLayout(buttons);
    layout->addWidget(group);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = box->button(QDialogButtonBox::Ok);
    m_ok->setText(m_presetMode ? QStringLiteral("Save") : QStringLiteral("Replace All"));
    auto *bottom = new QHBoxLayout;
    auto *presets = new QPushButton(QStringLiteral("Presets »"), this);
    presets->setObjectName(QStringLiteral("presets"));
    presets->setFlat(true);
    // Takes the current controls into a temporary preset for the presets menu. Only a successful
    // choice with a non-null preset reloads the form from it.
    connect(presets, &QPushButton::clicked, this, [this, presets] {
        readControls();
        FindReplaceSettings settings;
        m_form.Store(settings);
        QString text;
        settings.Exchange(text, true);
        Presets::PPtr current =
            Presets::CreatePreset(Presets::TypeFindReplace, 0, text, 0, QString(), QString());
        if (!Presets::TrackToolPresetsMenu(this, presets->mapToGlobal(presets->rect().bottomRight()),
                                           current) ||
            !current)
            return;
        QString loaded = current->snapshot().expression;
        // The record is reset before parsing, so values from the current form cannot leak into the
        // loaded one.
        settings = FindReplaceSettings();
        settings.Exchange(loaded, false);
        m_form.Load(settings);
        showForm();
    });
    bottom->addWidget(presets);
    bottom->addWidget(box);
    layout->addLayout(bottom);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Reads the visible controls before the form switches modes, so the text typed in the page
    // being left reaches the form first.
    connect(m_more, &QPushButton::clicked, this, [this] {
        readControls();
        if (m_form.m_tableMode)
            m_form.ShowSimple();
        else
            m_form.ShowTable();
        showForm();
    });
    // The new row's cells have no items until the user types. readControls treats a missing item
    // as an empty string.
    connect(addRow, &QPushButton::clicked, this, [this] {
        m_table->insertRow(m_table->rowCount());
        m_table->setCurrentCell(m_table->rowCount() - 1, 0);
    });
    // A second connection to the same clicked signal. Qt calls slots in the order they were
    // connected, so this one runs after the toggle above and sees the new m_tableMode.
    connect(m_more, &QPushButton::clicked, addRow,
            [this, addRow] { addRow->setVisible(m_form.m_tableMode); });
    addRow->setVisible(m_form.m_tableMode);
    connect(defaults, &QPushButton::clicked, this, [this] {
        readControls();
        m_form.SetDefaultAttributes();
        showAttributes();
    });
    connect(fileName, &QPushButton::clicked, this, [this] {
        readControls();
        m_form.AddAttribute(FieldFileName);
        showAttributes();
    });
    // No readControls here, because showAttributes redraws only the attribute list and OK, not the
    // text controls.
    connect(clearAll, &QPushButton::clicked, this, [this] {
        m_form.ClearAttributes();
        showAttributes();
    });
    connect(clearLines, &QPushButton::clicked, this, [this] {
        // List rows line up with m_form.m_attributes, because showAttributes adds the items in
        // that order.
        std::vector<int> rows;
        for (const QModelIndex &index : m_attributes->selectionModel()->selectedRows())
            rows.push_back(index.row());
        m_form.RemoveAttributes(rows);
        showAttributes();
    });
    connect(insert, &QPushButton::clicked, this, [this, insert] {
        // The tag attributes, grouped by category in display order.
        QMenu menu(this);
        std::map<const char *, QMenu *> categories;
        // Every known category gets a null entry up front. A submenu is created only for
        // categories that have at least one eligible field, in the order their first field
        // appears.
        for (const char *category : g_FieldCategories)
            categories[category] = nullptr;
        for (int order = 0; order < kFieldCount; ++order) {
            const int row = g_FieldIndexByOrder[order];
            // Filename is skipped here because the Filename button adds it.
            if (row == FieldFileName || !FindReplaceSettings::IsEligible(row))
                continue;
            QMenu *&sub = categories[g_Fields[row].Category];
            if (!sub)
                sub = menu.addMenu(QString::fromUtf8(g_Fields[row].Category));
            sub->addAction(QString::fromUtf8(g_Fields[row].Name))->setData(row);
        }
        // The menu opens at the Insert button's bottom-right corner. Dismissing it returns null
        // and changes nothing.
        if (QAction *chosen = menu.exec(insert->mapToGlobal(insert->rect().bottomRight()))) {
            m_form.AddAttribute(chosen->data().toInt());
            showAttributes();
        }
    });
    showForm();
}

void CDlgFindReplace::showForm()
{
    m_more->setText(m_form.m_tableMode ? QStringLiteral("Less?") : QStringLiteral("More?"));
    m_texts->setCurrentIndex(m_form.m_tableMode ? 1 : 0);
    m_find->setText(m_form.m_find);
    m_replace->setText(m_form.m_replace);
    // The table is rebuilt from the form on every call, so any rows not read back by readControls
    // are discarded.
    m_table->setRowCount(0);
    for (const FindReplaceForm::Pair &pair : m_form.m_rows) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, new QTableWidgetItem(pair.find));
        m_table->setItem(row, 1, new QTableWidgetItem(pair.replace));
    }
    m_matchCase->setChecked(m_form.m_matchCase);
    m_selectedOnly->setChecked(m_form.m_selectedOnly);
    showAttributes();
}

void CDlgFindReplace::showAttributes()
{
    m_attributes->clear();
    // Each stored attribute indexes g_Fields directly, and its row number is also kept in the
    // item's data.
    for (uint8_t row : m_form.m_attributes) {
        auto *item = new QListWidgetItem(QString::fromUtf8(g_Fields[row].Name), m_attributes);
        item->setData(Qt::UserRole, int(row));
    }
    // OK's enabled state is updated only here, so every change to the form must end in
    // showAttributes or showForm.
    m_ok->setEnabled(m_form.OkEnabled());
}

void CDlgFindReplace::readControls()
{
    m_form.m_find = m_find->text();
    m_form.m_replace = m_replace->text();
    m_form.m_rows.clear();
    // Every table row becomes a pair, including rows the user left empty.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *find = m_table->item(row, 0);
        const QTableWidgetItem *replace = m_table->item(row, 1);
        m_form.m_rows.push_back({find ? find->text() : QString(), replace ? replace->text() : QString()});
    }
    m_form.m_matchCase = m_matchCase->isChecked();
    m_form.m_selectedOnly = m_selectedOnly->isChecked();
}

void CDlgFindReplace::accept()
{
    readControls();
    FindReplaceSettings settings;
    // The record is written into the bound text before the dialog closes. In command mode, that
    // text is also what builds the preset run below.
    m_form.Store(settings);
    settings.Exchange(*m_text, true);
    QDialog::accept();
    if (m_presetMode)
        return;
    // The run goes through the preset machinery: its question, its choice of files, the queue.
    const Presets::PPtr preset =
        Presets::CreatePreset(Presets::TypeFindReplace, 0, *m_text, 0, QString(), QString());
    preset->Apply(preset);
}

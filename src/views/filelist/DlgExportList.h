#pragma once

#include "platform/process/HookTable.h"
#include "presets/ExportTable.h"
#include "settings/Preset.h"
#include "settings/VarMap.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class CMediaFile;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextBrowser;

// "Export List": the columns (label and expression each), the grouping expression and the style
// of a table of the listed files, a preview of its first rows, and the export of the whole
// table to a text or HTML file. The table itself is ExportTable's; the dialog keeps the
// controls and settings 50002 (the last inserted expression), 50003 (the group expression)
// and 50004 (the style). The files' values, some perhaps not read yet (which waits for a file's
// lock while a save holds it), and the write of the file are worked on aside: the preview says it
// is reading meanwhile, the export runs behind a progress dialog. UI thread only.
class CDlgExportList final : public QDialog {
    Q_OBJECT
public:
    // What the dialog asks of the user and of features outside it; tests replace them.
    struct Hooks {
        // Edits an expression; false on Cancel.
        std::function<bool(QString &expression)> editExpression;
        // Asks for a column's label; false on Cancel.
        std::function<bool(QString &label)> askLabel;
        // The attribute menu below the button: the chosen row, or 0.
        std::function<int(QWidget *button)> chooseAttribute;
        // The file to export to (text or HTML), overwriting confirmed; empty on Cancel.
        std::function<QString(bool html)> chooseFile;
        // An error box.
        std::function<void(const QString &text)> error;
        // "Presets »": the tool presets menu over a temporary preset whose expression holds the
        // export settings; true when it changed them (a preset was loaded).
        std::function<bool(const Presets::PPtr &settings, QWidget *anchor)> toolPresetsMenu;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("editExpression", &Hooks::editExpression),
                optional("askLabel", &Hooks::askLabel),
                optional("chooseAttribute", &Hooks::chooseAttribute),
                optional("chooseFile", &Hooks::chooseFile),
                optional("error", &Hooks::error),
                required("toolPresetsMenu", &Hooks::toolPresetsMenu));
            // clang-format on
        }
    };
    // Hooks a new dialog starts with unless it is given others; the application sets the presets
    // menu there.
    static Hooks &defaultHooks();

    CDlgExportList(ExportTable::Rows rows, const Settings::RootPtr &settings = Settings::GetSettings(),
                   QWidget *parent = nullptr, Hooks hooks = defaultHooks());
    ~CDlgExportList() override;

    // Column list operations; `position` -1 is before the current column (at the end without one).
    void AddColumn(const QString &expression, const QString &label, int position);
    void AddAttributeColumn(int attribute);
    void DeleteColumn(int position);
    bool EditColumn(QString &expression, QString &label);
    void DefaultColumns();

    // The controls' state as export options (what the preview and the export use).
    ExportTable::Options options() const;
    void setOptions(const ExportTable::Options &options);
    QString BuildTable(bool preview) const;
    // Makes the preview's table on a worker; the preview shows it once made.
    void UpdatePreview();
    // What the preview says while its table is being made.
    static QString readingText() { return QStringLiteral("Reading the files..."); }
    // Asks for a file and writes the table there; true when written (the dialog then closes).
    bool Export();

private:
    void buildControls();
    void saveSettings();
    void updateButtons();
    void onPresets();
    void insertExpression();
    void editCurrent();
    void clearSelected();
    // The files of the first `count` rows, pinned; the caller unpins them on the UI thread.
    std::vector<CMediaFile *> pinnedFiles(int count) const;
    void showPreview(const ExportTable::Options &options, const QString &table);

    ExportTable::Rows m_rows;
    Settings::RootPtr m_settings;
    Hooks m_hooks;
    QRadioButton *m_text = nullptr;
    QRadioButton *m_html = nullptr;
    QComboBox *m_styles = nullptr;
    QCheckBox *m_group = nullptr;
    QComboBox *m_groupExpression = nullptr;
    QPushButton *m_groupEditor = nullptr;
    QListWidget *m_columns = nullptr;
    QPushButton *m_presets = nullptr;
    QPushButton *m_export = nullptr;
    QTextBrowser *m_preview = nullptr;
    bool m_loading = false;
    uint32_t m_previewAsked = 0; // the last preview asked for
    uint32_t m_previewShown = 0; // and the last one shown
};

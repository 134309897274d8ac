#pragma once

#include "presets/GeneratorSettings.h"

#include <QDialog>

#include <functional>

class CMediaFile;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Playlists {

// The Advanced Playlists Generator dialog over one settings record. Generating (setting 7001's
// text): OK ("Generate") stores the record, closes, and the run follows on the list's files; a
// location the run cannot use keeps the dialog open. Preset editing (a preset's text): OK ("Save Settings")
// only stores.
class CDlgAdvancedPlaylistsGen : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Generate, EditPreset };
    // The rows a run takes: all of the list's, or its selected ones, in row order.
    using FileSource = std::function<QList<CMediaFile *>(bool selectedOnly)>;
    // Opens the expression editor on a line edit (the layer with the editor registers it).
    using ExpressionEditor = std::function<void(QLineEdit *edit)>;

    CDlgAdvancedPlaylistsGen(QString *text, Mode mode, QWidget *parent = nullptr);

    void setFileSource(FileSource files) { m_files = std::move(files); }
    static void setExpressionEditor(ExpressionEditor editor);
    static bool hasExpressionEditor(); // the start-up check

    // Stores the record into the bound text; while generating, an unusable fixed location says
    // "Invalid Path" and the dialog stays for correction.
    void accept() override;
    // Generating: runs the accepted record on the file source's rows (Generate's result).
    int generate();
    // Shows the dialog and, once accepted in generating mode, runs it; -1 when nothing ran.
    int execAndGenerate();
    // The "Presets »" label's menu.
    void showPresetsMenu();
    // The record as the controls show it.
    GeneratorSettings storedSettings() const;
    // Fills the controls from a record.
    void load(const GeneratorSettings &settings);

protected:
    // "Invalid Path"; a box unless a test looks instead.
    virtual void warn(const QString &text);

private:
    void build();
    void applyLinkRule();
    void applyEnabling();
    void chooseSortAttribute();
    void setSortRow(int row);

    QString *m_text;
    Mode m_mode;
    GeneratorSettings m_settings;
    FileSource m_files;
    int m_sortRow = 0;
    int m_shownType = -1; // the file type the link buttons were last set for

    QLineEdit *m_group = nullptr;
    QLineEdit *m_minimum = nullptr;
    QRadioButton *m_absolute = nullptr;
    QRadioButton *m_relative = nullptr;
    QRadioButton *m_fixed = nullptr;
    QRadioButton *m_common = nullptr;
    QLineEdit *m_location = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_default = nullptr;
    QCheckBox *m_overwrite = nullptr;
    QComboBox *m_type = nullptr;
    QCheckBox *m_selectedOnly = nullptr;
    QCheckBox *m_bookmarkOn = nullptr;
    QLineEdit *m_bookmark = nullptr;
    QCheckBox *m_renameOn = nullptr;
    QLineEdit *m_rename = nullptr;
    QPushButton *m_renameEditor = nullptr;
    QLineEdit *m_sort = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace Playlists

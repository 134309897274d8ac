#pragma once

#include "platform/memory/SmPtr.h"
#include "platform/process/HookTable.h"
#include "settings/VarMap.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>

#include <functional>
#include <optional>

class CMediaFile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Transcoding {

class CConverter;
class CCtrlEncoderSettings;

// What the dialog asks of the program around it; the frame sets them at start-up. A part left
// empty falls back to a plain default (message boxes, the folder dialog) or is not offered.
struct ConvertDialogServices {
    // The tag editor's selection, in selection order.
    std::function<QList<CMediaFile *>()> selection;
    // Ripper: selects the audio-CD tracks in the file list; false when there is no audio CD.
    std::function<bool()> findAudioCD;
    // The Expression Editor on a file-name expression; true on OK with the new text.
    std::function<bool(QWidget *parent, QString &expression)> editExpression;
    // A folder for Browse; empty when the user cancelled. The desktop's folder dialog.
    std::function<QString(QWidget *parent)> chooseFolder = folderDialog;
    // The "Presets »" menu at `pos` (screen): the text of a preset the user loaded, if any.
    std::function<std::optional<QString>(QWidget *parent, const QPoint &pos, bool ripper,
                                         const QString &text)>
        presetsMenu;
    // After a request was accepted: the progress window shows, the file list takes the focus.
    std::function<void()> accepted;
    std::function<QMessageBox::StandardButton(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                              const QString &text, QMessageBox::StandardButtons buttons)>
        message;

    // Every member once (HookTable): the start-up must fill the required ones.
    static constexpr auto table()
    {
        using namespace HookTable;
        // One entry a line, so that a new member's entry merges as a line of its own.
        // clang-format off
        return list<ConvertDialogServices>(
            required("selection", &ConvertDialogServices::selection),
            required("findAudioCD", &ConvertDialogServices::findAudioCD),
            required("editExpression", &ConvertDialogServices::editExpression),
            required("chooseFolder", &ConvertDialogServices::chooseFolder),
            required("presetsMenu", &ConvertDialogServices::presetsMenu),
            required("accepted", &ConvertDialogServices::accepted),
            optional("message", &ConvertDialogServices::message));
        // clang-format on
    }

    static QString folderDialog(QWidget *parent);
};
void SetConvertDialogServices(ConvertDialogServices services);
const ConvertDialogServices &GetConvertDialogServices();

// The converter ("Audio Format Converter / Compressor") and ripper (" CD Ripper") dialog: the
// encoder and its settings, the naming of the new files and what happens to the sources. OK
// queues a conversion request with the selected files. With a target text (a preset's) OK reads
// "Save Settings" and only writes the text back. UI thread only.
class CDlgConvertEncoder : public QDialog {
    Q_OBJECT
public:
    // mode 0: converter; any other: ripper.
    CDlgConvertEncoder(int mode, QString *target, QWidget *parent = nullptr,
                       Settings::RootPtr settings = Settings::GetSettings());
    ~CDlgConvertEncoder() override;

    // The ripper without a target first looks for an audio CD; without one it says so and ends.
    int exec() override;
    void accept() override;

    void LoadFromText(const QString &text);
    void ReadControls();

    // Browse and Editor, as their buttons run them.
    void Browse();
    void Editor();

    // The controls, each named after its role (its object name is the member's name, "encoderTabs"
    // for the tabs); the ripper has no radios and only the numbering box (the others are null).
    struct Controls {
        QRadioButton *replace = nullptr;      // 1209
        QRadioButton *newFiles = nullptr;     // 1210
        QLineEdit *expression = nullptr;      // 1211
        QCheckBox *appendNumber = nullptr;    // 1212
        QCheckBox *removeFromList = nullptr;  // 1213
        QCheckBox *openNew = nullptr;         // 1214
        QCheckBox *deleteOriginals = nullptr; // 1215
        QPushButton *editor = nullptr;        // 1216
        QPushButton *browse = nullptr;        // 1226
        QPushButton *ok = nullptr;
        QLabel *presets = nullptr;            // 1157
        CCtrlEncoderSettings *tabs = nullptr; // 1156
    };

private:
    void build();
    void updateNamingEnabled();
    void showPresetsMenu();
    QMessageBox::StandardButton message(QMessageBox::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons);
    // Queues a request over the selection; false (and a reason shown) when it was refused.
    bool queueRequest(const QString &text);

    bool m_ripper;
    QString *m_target;
    Settings::RootPtr m_settings;
    SmPtr<CConverter> m_request;
    // Opened on an empty text: the other encoders' last texts are emptied at OK, and their pages
    // start from the defaults meanwhile.
    bool m_emptyText = false;
    Controls m_controls;
};

} // namespace Transcoding

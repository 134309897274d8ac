/*
 * Runs the converter and ripper settings dialog. The constructor builds the controls, then loads a
 * settings text into the dialog's own request, which only carries values between text and controls
 * and never runs. OK reads the controls back and stores the request as text. That text either goes
 * to a target (saving settings) or is loaded into a fresh request with the selected files, which
 * is then queued; only a queued request makes it the remembered text. A shared
 * ConvertDialogServices supplies the selection, messages, folder and expression choosers, and the
 * presets menu.
 */
#include "transcoding/ui/DlgConvertEncoder.h"

#include "media/MediaFile.h"
#include "transcoding/Converter.h"
#include "transcoding/ui/ConvertDialogLogic.h"
#include "transcoding/ui/ConverterText.h"
#include "transcoding/ui/CtrlEncoderSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace Transcoding {

namespace {

// A function-local static, so the hooks exist on first use and every dialog reads the same set.
ConvertDialogServices &services()
{
    static ConvertDialogServices instance;
    return instance;
}

const char kExtensionNote[] =
    "* Extension (.mp3, .wma, etc..) is not required in the expression. It will be automatically chosen.";

} // namespace

// Replaces every hook at once. Most uses read services() when they run, but the presets link's
// visibility is fixed when a dialog is built.
void SetConvertDialogServices(ConvertDialogServices replacement)
{
    services() = std::move(replacement);
}

// Returns an empty string when the user cancels, which Browse treats as no change.
QString ConvertDialogServices::folderDialog(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Please select Path:"), QString(),
                                             QFileDialog::ShowDirsOnly);
}

const ConvertDialogServices &GetConvertDialogServices()
{
    return services();
}

// build() runs first so that LoadFromText has controls to fill. The text comes from the target
// when one is given, otherwise from the last converter or ripper settings. With neither, an empty
// text loads the defaults.
CDlgConvertEncoder::CDlgConvertEncoder(int mode, QString *target, QWidget *parent, Settings::RootPtr settings)
    : QDialog(parent)
    , m_ripper(mode != 0)
    , m_target(target)
    , m_settings(std::move(settings))
    , m_request(CConverter::Create(m_ripper ? 1 : 0))
{
    build();
    // With a target the dialog only returns a settings text, so OK is relabelled.
    if (m_target)
        m_controls.ok->setText(QStringLiteral("Save Settings"));
    QString text;
    if (m_target)
        text = *m_target;
    else if (m_settings)
        text = *m_settings->GetStringById(m_ripper ? kRipperTextSetting : kConverterTextSetting);
    LoadFromText(text);
}

// The dialog's request never runs (each OK queues a request of its own), so it lets go of itself.
CDlgConvertEncoder::~CDlgConvertEncoder()
{
    m_request->Discard();
    // The tabs outlive this part of the dialog (its base deletes them) and ask for saved texts
    // as their pages go: the callback reads members that are gone by then.
    if (m_controls.tabs)
        m_controls.tabs->setSavedText({});
}

void CDlgConvertEncoder::build()
{
    // The ripper gets only the naming row and the overwrite box, so the replace, new-files,
    // remove, open and delete pointers stay null for it.
    setWindowTitle(m_ripper ? QStringLiteral(" CD Ripper")
                            : QStringLiteral("Audio Format Converter / Compressor"));
    auto *layout = new QVBoxLayout(this);

    auto *frame =
        new QGroupBox(m_ripper ? QStringLiteral("Ripper Settings") : QStringLiteral("Conversion Settings"));
    auto *frameLayout = new QVBoxLayout(frame);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("Select audio encoder and compression settings")), 1);
    m_controls.presets = new QLabel(QStringLiteral("<a href=\"presets\">Presets \u00bb</a>"));
    m_controls.presets->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_controls.presets, &QLabel::linkActivated, this, &CDlgConvertEncoder::showPresetsMenu);
    // Offered only where the program has a presets menu to show.
    m_controls.presets->setVisible(bool(services().presetsMenu));
    heading->addWidget(m_controls.presets);
    frameLayout->addLayout(heading);
    m_controls.tabs = new CCtrlEncoderSettings;
    m_controls.tabs->setMinimumSize(520, 380);
    const Settings::RootPtr settingsRoot = m_settings;
    // Gives the tabs each encoder's last-used text. When the dialog was opened on an empty text or
    // has no settings, it gives an empty text, which means defaults. The lambda keeps its own copy
    // of the settings pointer.
    m_controls.tabs->setSavedText([this, settingsRoot](int type) {
        if (m_emptyText || !settingsRoot)
            return QString();
        return *settingsRoot->GetStringById(kEncoderTextSetting + uint32_t(type));
    });
    frameLayout->addWidget(m_controls.tabs, 1);
    layout->addWidget(frame, 1);

    m_controls.expression = new QLineEdit;
    m_controls.editor = new QPushButton(QStringLiteral("Editor"));
    m_controls.browse = new QPushButton(QStringLiteral("Browse"));
    // Not auto-default, so these buttons never take the default role from OK when focused.
    m_controls.editor->setAutoDefault(false);
    m_controls.browse->setAutoDefault(false);
    connect(m_controls.editor, &QPushButton::clicked, this, &CDlgConvertEncoder::Editor);
    connect(m_controls.browse, &QPushButton::clicked, this, &CDlgConvertEncoder::Browse);
    auto *naming = new QHBoxLayout;
    naming->addWidget(m_controls.expression, 1);
    naming->addWidget(m_controls.editor);
    naming->addWidget(m_controls.browse);
    m_controls.appendNumber = new QCheckBox(
        QStringLiteral("Append a number if filename already exists - Don't overwrite any existing files."));

    if (m_ripper) {
        layout->addWidget(new QLabel(
            QStringLiteral("Ripped tracks will be renamed and moved using this dynamic expression:")));
        layout->addLayout(naming);
        layout->addWidget(m_controls.appendNumber);
        layout->addWidget(
            new QLabel(QStringLiteral("* If location is not specified, DEF: (default) is assumed.")));
    } else {
        m_controls.replace = new QRadioButton(
            QStringLiteral("Replace and send original files to Recycle Bin if conversion is successful"));
        m_controls.newFiles = new QRadioButton(
            QStringLiteral("Create new files and Rename / Move them using this dynamic expression: "));
        // Both radios trigger the update, so the enabled state follows whichever one ends up
        // checked.
        connect(m_controls.replace, &QRadioButton::toggled, this, &CDlgConvertEncoder::updateNamingEnabled);
        connect(m_controls.newFiles, &QRadioButton::toggled, this, &CDlgConvertEncoder::updateNamingEnabled);
        m_controls.removeFromList =
            new QCheckBox(QStringLiteral("Remove original files from the list after encoding."));
        m_controls.openNew = new QCheckBox(QStringLiteral("Open newly encoded files"));
        m_controls.deleteOriginals = new QCheckBox(QStringLiteral(
            "Also delete and send original files to the Recycle Bin if conversion is successful."));
        layout->addWidget(m_controls.replace);
        layout->addWidget(m_controls.newFiles);
        auto *indented = new QVBoxLayout;
        indented->setContentsMargins(20, 0, 0, 0);
        indented->addLayout(naming);
        indented->addWidget(m_controls.appendNumber);
        indented->addWidget(m_controls.removeFromList);
        indented->addWidget(m_controls.openNew);
        indented->addWidget(m_controls.deleteOriginals);
        layout->addLayout(indented);
    }
    auto *note = new QLabel(QString::fromLatin1(kExtensionNote));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox;
    m_controls.ok = buttons->addButton(m_ripper ? QStringLiteral("Rip Selected Tracks")
                                                : QStringLiteral("Convert Selected Files"),
                                       QDialogButtonBox::AcceptRole);
    m_controls.ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgConvertEncoder::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgConvertEncoder::reject);
    layout->addWidget(buttons);

    // Each control is named after its role; the ripper lacks some.
    const std::pair<QWidget *, const char *> named[] = {
        {m_controls.replace, "replace"},
        {m_controls.newFiles, "newFiles"},
        {m_controls.expression, "expression"},
        {m_controls.appendNumber, "appendNumber"},
        {m_controls.removeFromList, "removeFromList"},
        {m_controls.openNew, "openNew"},
        {m_controls.deleteOriginals, "deleteOriginals"},
        {m_controls.editor, "editor"},
        {m_controls.browse, "browse"},
        {m_controls.ok, "ok"},
        {m_controls.presets, "presets"},
        {m_controls.tabs, "encoderTabs"},
    };
    for (const auto &[widget, name] : named)
        if (widget)
            widget->setObjectName(QLatin1String(name));
}

// The naming, numbering, delete, remove and open controls are for new files only.
void CDlgConvertEncoder::updateNamingEnabled()
{
    // The ripper has no radios, and its naming controls are always enabled.
    if (m_ripper)
        return;
    const bool enabled = m_controls.newFiles->isChecked();
    for (QWidget *w :
         {static_cast<QWidget *>(m_controls.expression), static_cast<QWidget *>(m_controls.appendNumber),
          static_cast<QWidget *>(m_controls.deleteOriginals),
          static_cast<QWidget *>(m_controls.removeFromList), static_cast<QWidget *>(m_controls.openNew),
          static_cast<QWidget *>(m_controls.editor), static_cast<QWidget *>(m_controls.browse)})
        w->setEnabled(enabled);
}

// Loads the text into the dialog's request, then mirrors the request into the controls and the
// encoder tabs.
void CDlgConvertEncoder::LoadFromText(const QString &text)
{
    LoadConverterText(*m_request, text);
    const ConvertForm form = ConvertForm::fromRequest(*m_request);
    if (!m_ripper) {
        m_controls.openNew->setChecked(form.openNew);
        m_controls.removeFromList->setChecked(form.removeFromList);
        m_controls.deleteOriginals->setChecked(form.deleteOriginals);
        (form.replace ? m_controls.replace : m_controls.newFiles)->setChecked(true);
        // Called directly because setChecked emits no toggled when the radio was already checked.
        updateNamingEnabled();
    }
    m_controls.appendNumber->setChecked(form.appendNumber);
    m_controls.expression->setText(form.expression);
    // Set before the tabs load, since later tab changes read it through the saved-text callback
    // and accept reads it too.
    m_emptyText = text.isEmpty();
    // The tabs select the page of the request's encoder type and show its record.
    m_controls.tabs->ExchangeSettings(false, &m_request->m_settings);
}

void CDlgConvertEncoder::ReadControls()
{
    // Starts from the request, so the ripper keeps the replace, open, remove and delete values its
    // text loaded.
    ConvertForm form = ConvertForm::fromRequest(*m_request);
    if (!m_ripper) {
        form.replace = m_controls.replace->isChecked();
        form.openNew = m_controls.openNew->isChecked();
        form.removeFromList = m_controls.removeFromList->isChecked();
        form.deleteOriginals = m_controls.deleteOriginals->isChecked();
    }
    form.appendNumber = m_controls.appendNumber->isChecked();
    form.expression = m_controls.expression->text();
    form.toRequest(*m_request, m_ripper);
    // Reads the current tab's page back into the request's encoder record, including its type.
    m_controls.tabs->ExchangeSettings(true, &m_request->m_settings);
}

QMessageBox::StandardButton CDlgConvertEncoder::message(QMessageBox::Icon icon, const QString &title,
                                                        const QString &text,
                                                        QMessageBox::StandardButtons buttons)
{
    // When a message hook is set, it answers instead of a modal box.
    if (services().message)
        return services().message(this, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, this);
    return QMessageBox::StandardButton(box.exec());
}

int CDlgConvertEncoder::exec()
{
    // The ripper refuses to open without an audio CD. The findAudioCD hook decides; otherwise any
    // CD track in the selection counts; with neither hook, found stays false. A dialog with a
    // target skips the check.
    if (m_ripper && !m_target) {
        bool found = false;
        if (services().findAudioCD) {
            found = services().findAudioCD();
        } else if (services().selection) {
            for (CMediaFile *file : services().selection())
                found = found || (file && file->HasFlag(CMediaFile::FlagCdTrack));
        }
        if (!found) {
            message(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Couldn't detect an Audio CD"), QMessageBox::Ok);
            // setResult makes result() report Rejected, as if the user had cancelled.
            setResult(QDialog::Rejected);
            return QDialog::Rejected;
        }
    }
    return QDialog::exec();
}

bool CDlgConvertEncoder::queueRequest(const QString &text)
{
    // Every OK runs a request of its own, loaded from the dialog's text: one that is refused goes
    // away with its files, and the next OK collects the selection again.
    SmPtr<CConverter> run = CConverter::Create(m_ripper ? 1 : 0);
    LoadConverterText(*run, text);
    // Only the queued request puts relative ripper expressions under DEF:; the stored text keeps
    // what the user typed.
    if (m_ripper)
        run->m_exp = RipperOutputExpression(run->m_exp);
    const QList<CMediaFile *> selection =
        services().selection ? services().selection() : QList<CMediaFile *>();
    for (CMediaFile *file : FilesToConvert(selection, m_ripper))
        run->AddFile(file);
    // An empty question means there is nothing to confirm; otherwise any answer but Ok drops the
    // run.
    const QString question = run->ConfirmationQuestion();
    if (!question.isEmpty() && message(QMessageBox::Question, QStringLiteral("Plintor"), question,
                                       QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        run->Discard();
        return false;
    }
    QString whyNot;
    if (!run->QueueRequest(&whyNot, false)) { // the dialog asked its question above
        run->Discard();
        message(QMessageBox::Warning, QStringLiteral("Plintor"), whyNot, QMessageBox::Ok);
        return false;
    }
    return true;
}

// Reads the controls into the request and stores them as text. With a target, the text goes there
// without running anything, and an empty opening text also clears the encoder texts. Otherwise the
// request must be queued before the settings are remembered and the dialog closes.
void CDlgConvertEncoder::accept()
{
    ReadControls();
    const QString text = StoreConverterText(*m_request);
    if (m_target) {
        *m_target = text;
        if (m_emptyText && m_settings)
            for (uint32_t type = 0; type < 3; ++type)
                m_settings->GetStringById(kEncoderTextSetting + type)->clear();
        QDialog::accept();
        return;
    }
    if (!queueRequest(text))
        return; // the dialog stays open with the settings as entered
    // Remembered only after a successful queue, so a refused OK leaves the last-used settings
    // unchanged.
    if (m_settings)
        RememberAcceptedSettings(*m_settings, m_ripper, text, m_request->m_settings.type, m_emptyText);
    QDialog::accept();
    // The accepted hook runs after QDialog::accept has ended the dialog.
    if (services().accepted)
        services().accepted();
}

void CDlgConvertEncoder::Browse()
{
    // Replaces only the location part of the expression, and an empty folder keeps it.
    // "DEF:<title>" with "/out" becomes "/out/<title>".
    const QString folder = services().chooseFolder(this);
    if (folder.isEmpty())
        return;
    m_controls.expression->setText(RewriteExpressionLocation(m_controls.expression->text(), folder));
}

void CDlgConvertEncoder::Editor()
{
    // Without an editor hook the button does nothing.
    if (!services().editExpression)
        return;
    QString text = m_controls.expression->text();
    // The expression changes only when the editor returns true.
    if (services().editExpression(this, text))
        m_controls.expression->setText(text);
}

void CDlgConvertEncoder::showPresetsMenu()
{
    if (!services().presetsMenu)
        return;
    // The controls are read first, so the menu gets the settings as shown. A returned text loads
    // over them.
    ReadControls();
    const QString text = StoreConverterText(*m_request);
    // The menu opens at the link's bottom-right corner, in screen coordinates.
    const QPoint corner = m_controls.presets->mapToGlobal(m_controls.presets->rect().bottomRight());
    if (const std::optional<QString> loaded = services().presetsMenu(this, corner, m_ripper, text))
        LoadFromText(*loaded);
}

} // namespace Transcoding

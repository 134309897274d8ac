/*
 * Asks for the track numbering format, the first number and whether the format becomes the
 * default. The owner calls setValues before running the dialog and reads format, start and
 * makeDefault after it is accepted. The widgets are the only state, so each getter returns
 * whatever its field holds at the time of the call. The two buttons only accept or reject, and
 * nothing is checked on closing.
 */
#include "DlgEnumTracks.h"

#include "TrackNumbering.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CViewEdit::CDlgEnumTracks::CDlgEnumTracks(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EnumerateTracks"));
    setWindowTitle(QStringLiteral("Enumerate Tracks"));

    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("NumberFormat"));
    // Editable, so a format typed by hand is accepted as well as the four offered, and format()
    // returns the typed text.
    m_format->setEditable(true);
    m_format->addItems(
        {QStringLiteral("#"), QStringLiteral("##"), QStringLiteral("###"), QStringLiteral("Track #")});
    m_start = new QLineEdit;
    m_start->setObjectName(QStringLiteral("StartNumber"));
    // Digits only, and few enough of them that numbering on cannot overflow.
    m_start->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_start));
    m_default = new QCheckBox(QStringLiteral("Make my default"));
    m_default->setObjectName(QStringLiteral("MakeMyDefault"));

    auto *format = new QGroupBox(QStringLiteral("Enumeration Format "));
    auto *fields = new QFormLayout(format);
    fields->addRow(QStringLiteral("Number Format"), m_format);
    fields->addRow(QStringLiteral("Start with number"), m_start);
    fields->addRow(QString(), m_default);

    auto *tip = new QGroupBox(QStringLiteral("Tip "));
    auto *tipLayout = new QVBoxLayout(tip);
    const char *texts[] = {
        "Use #s in Format to describe where digits should be and how many. Unfilled #s will be replaced with "
        "0s.",
        "Examples:\n##\t: 01, 02, 03.. 10, 11...\n###\t: 001, 002, 003 ...\nTrack #\t: Track 1, Track 2...\n"
        "# # #\t:  0 0 1, 0 0 2 ... 0 1 0, ...\n## / 15\t: 01 /15, 02 /15 ...",
        "Subsequent numbering is determined by the order files are selected",
    };
    for (const char *text : texts) {
        auto *label = new QLabel(QString::fromLatin1(text));
        label->setWordWrap(true);
        tipLayout->addWidget(label);
    }

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("Enumerate Tracks"), QDialogButtonBox::AcceptRole);
    // The Enumerate Tracks button is the default button, so Enter in either field accepts the
    // dialog.
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(format);
    layout->addWidget(tip);
    layout->addWidget(buttons);
}

void CViewEdit::CDlgEnumTracks::setValues(const QString &format, int start, bool makeDefault)
{
    m_format->setCurrentText(format);
    m_start->setText(QString::number(start));
    m_default->setChecked(makeDefault);
}

QString CViewEdit::CDlgEnumTracks::format() const
{
    return m_format->currentText();
}

// The validator allows at most nine digits, so toInt always succeeds on accepted text, since
// 999999999 fits an int. The result is then capped at TrackNumbering::kMaxStart. For example, a
// typed "42" gives 42 unless the cap is lower.
int CViewEdit::CDlgEnumTracks::start() const
{
    // An empty field reads as 0, as a number field does.
    return std::min(m_start->text().toInt(), TrackNumbering::kMaxStart);
}

bool CViewEdit::CDlgEnumTracks::makeDefault() const
{
    return m_default->isChecked();
}

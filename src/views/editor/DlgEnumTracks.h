#pragma once

#include "ViewEdit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

// "Enumerate Tracks": the number format ("#" stands for a digit), the start number and whether
// the format becomes the default of Enumerate without this dialog. The owner fills the fields,
// runs the dialog and reads them after OK. UI thread only.
class CViewEdit::CDlgEnumTracks final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgEnumTracks(QWidget *parent = nullptr);

    // The data exchange: 1092 the format, 1093 the start number, 1251 "Make my default".
    void setValues(const QString &format, int start, bool makeDefault);
    QString format() const;
    int start() const;
    bool makeDefault() const;

private:
    QComboBox *m_format;
    QLineEdit *m_start;
    QCheckBox *m_default;
};

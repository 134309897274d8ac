// Draws the preset editor on a Form step with a few fields into a PNG, for the documentation's
// screenshot: preset_editor_shot OUT.png
#include "presets/ui/DlgPresetEditor.h"

#include "settings/Preset.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: preset_editor_shot OUT.png");
        return 2;
    }
    const Presets::PPtr form = Presets::CreatePreset(
        Presets::TypeForm, 0x1,
        QStringLiteral(
            "0 0 Complete the album details\f1 4 <album>\f2 8 <artist> - <title>\f3 5 <genre>\nRock\nJazz\f"),
        0, QStringLiteral("Album details"), QStringLiteral("Asks once for the whole selection"));
    Presets::CDlgPresetEditor dialog(form, false);
    dialog.resize(480, 450);
    dialog.show();
    const QString out = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    QTimer::singleShot(300, [&] {
        status = dialog.grab().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}

#include "media/Fields.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plintor"));
    QApplication::setOrganizationName(QStringLiteral("Brasswick"));

    // Start-up order: the attribute table's keywords (stored presets name attributes by them),
    // the settings, then the window; on exit the settings are saved before anything is torn down.
    RegisterFieldKeywords();
    Settings::RootPtr settings = Settings::GetSettings();

    int result = 0;
    {
        QMainWindow frame;
        frame.setWindowTitle(QStringLiteral("Plintor"));
        frame.resize(1000, 700);
        frame.show();
        result = app.exec();
    }

    if (!Settings::SaveFile(*settings))
        qWarning("cannot save the settings to %s", qPrintable(Settings::GetSettingsPath()));
    return result;
}

#pragma once

#include "TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Points the user's folders (home, desktop data, configuration, runtime and the program's
// settings base) into a temporary folder for one test and back afterwards, so no test reads or
// writes the real ones. Child programs get the same folders through environment().
class UserFolders {
public:
    UserFolders()
    {
        QDir().mkpath(home());
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto &[name, value] : variables()) {
            const QByteArray key = name.toLatin1();
            m_saved.emplace_back(key, qEnvironmentVariableIsSet(key.constData())
                                          ? std::optional<QByteArray>(qgetenv(key.constData()))
                                          : std::nullopt);
            qputenv(key.constData(), value.toUtf8());
        }
    }
    ~UserFolders()
    {
        for (const auto &[key, value] : m_saved) {
            if (value)
                qputenv(key.constData(), *value);
            else
                qunsetenv(key.constData());
        }
    }
    UserFolders(const UserFolders &) = delete;
    UserFolders &operator=(const UserFolders &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path(QStringLiteral("home")); }
    QString data() const { return m_dir.path(QStringLiteral("data")); }
    QString runtime() const { return m_dir.path(QStringLiteral("run")); }
    QString settingsBase() const { return m_dir.path(QStringLiteral("plintor")); }
    QString settingsFolder() const { return settingsBase() + QStringLiteral("/Brasswick/Plintor/2/"); }
    QString desktopEntry() const { return data() + QStringLiteral("/applications/plintor-browse.desktop"); }
    QString musicFolder() const { return home() + QStringLiteral("/Music"); }

    // What a child program gets on top of this process's environment.
    std::vector<std::pair<QString, QString>> environment() const
    {
        std::vector<std::pair<QString, QString>> env = variables();
        env.emplace_back(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // This process's environment with the above, for the display tests' QProcess.
    QProcessEnvironment processEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : environment())
            env.insert(name, value);
        return env;
    }

private:
    std::vector<std::pair<QString, QString>> variables() const
    {
        return {
            {QStringLiteral("HOME"), home()},
            {QStringLiteral("XDG_DATA_HOME"), data()},
            {QStringLiteral("XDG_CONFIG_HOME"), m_dir.path(QStringLiteral("config"))},
            {QStringLiteral("XDG_CACHE_HOME"), m_dir.path(QStringLiteral("cache"))},
            {QStringLiteral("XDG_RUNTIME_DIR"), runtime()},
            {QStringLiteral("PLINTOR_HOME"), settingsBase()},
        };
    }

    TempDir m_dir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

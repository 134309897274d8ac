#pragma once

// The program's side of the page machine: what a machine is told and learns that outlives its
// engine.

#include "platform/http/HttpFetch.h"

#include <QList>
#include <QPair>
#include <QString>

namespace platform::browser {

// An engine made again after one was given up starts from these. The program keeps them; the
// engine knows only the script.
struct MachineSettings {
    QString script; // remembered for every page
    QString agent = QStringLiteral("*");
    QList<QPair<QString, QString>> agentsByUrl;
    platform::http::HttpOptions http; // without the abort flag: the machine's stop flag is used
    bool localAllowed = false;
    bool firstPageLoaded = false; // a web page was loaded (the script's first page decides)
    bool firstPageLocal = false;

    QString agentForUrl(const QString &url) const;
    void setAgents(const QString &text);
    platform::http::Reach reach() const;
};

} // namespace platform::browser

#pragma once

#include <QList>
#include <QString>

// The fixed texts of the Expression Editor's assistant pages and its wildcard menu.
namespace AssistantTexts {

QString generalInstructions();
QString renamingTips();
QString locationIntro();
QString parserAssistant();
QString parserGroups();

struct Wildcard {
    QString text; // what is inserted
    QString description;
};
// The parse-mode wildcards in menu order.
QList<Wildcard> wildcards();

} // namespace AssistantTexts

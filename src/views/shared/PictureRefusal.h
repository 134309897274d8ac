#pragma once

#include <QString>
#include <QStringList>

// What the status bar says when files refused a picture (dropped on the list, or set in the info
// pane): the first file's reason, and how many more refused.
namespace PictureRefusal {
QString text(const QStringList &reasons);
}

#pragma once

#include <QMenu>

namespace MiscMFC {

// A pop-up menu at least a given width, so a suggestion menu lines up with the field it
// belongs to however short its items are.
class CMenuFixedWidth : public QMenu {
    Q_OBJECT
public:
    explicit CMenuFixedWidth(int width, QWidget *parent = nullptr);

    void setWidth(int width);
};

} // namespace MiscMFC

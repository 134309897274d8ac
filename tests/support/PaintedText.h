#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// What a widget shows, read the way a person reads it: the widget (and its children) is painted
// into a device that records each text run and image instead of drawing it. Runs that a line
// was split into (by script or format) are joined again, so each entry is one drawn line.
struct Painted {
    struct Text {
        QString text;
        QPointF at; // where the line starts on its baseline, in the widget's coordinates
    };
    struct Image {
        QRectF target; // where it was drawn
        QSize source;  // the part of the image drawn, in the image's pixels
    };
    std::vector<Text> texts;
    std::vector<Image> images;

    // The lines that start inside `area`, top to bottom, trimmed.
    QStringList linesIn(const QRectF &area) const;
    // Every line, trimmed.
    QStringList lines() const;
};

Painted paintedBy(QWidget &widget);

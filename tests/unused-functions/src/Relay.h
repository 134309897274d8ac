#pragma once

#include <QObject>

#include <functional>

// Slots: one connected, one never connected (moc's tables alone hold it). Hooks: one filled by
// the program, one that nothing fills.
class Relay : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int()> filled;
        std::function<int()> probeNobodyFills;
    };
    Hooks hooks;
    int received = 0;

signals:
    void ping();

public slots:
    void onPing();
    void probeUnconnectedSlot();
};

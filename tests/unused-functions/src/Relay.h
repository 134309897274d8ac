#pragma once

#include <QObject>

#include <functional>

// Slots: one connected, one never connected (moc's tables alone hold it). Hooks: some filled by
// the program (through a member access, or by the class's own code), one that nothing fills, one
// whose name only a local variable of the program takes.
class Relay : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int()> filled;
        std::function<int()> probeNobodyFills;
        std::function<int()> probeOnlyALocalOfItsName;
    };
    Hooks hooks;
    std::function<void()> own; // filled by the class itself
    int received = 0;

signals:
    void ping();

public slots:
    void onPing();
    void probeUnconnectedSlot();
};

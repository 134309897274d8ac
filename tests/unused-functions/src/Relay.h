#pragma once

#include <QObject>

#include <functional>

// Slots: two connected, one never connected (moc's tables alone hold it). Hooks: some filled by
// the program (through a member access, or by the class's own code), one that nothing fills, one
// whose name only a local variable of the program takes, and one only the tests fill, named like
// a member of another struct that the program fills.
class Relay : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int()> filled;
        std::function<int()> probeNobodyFills;
        std::function<int()> probeOnlyALocalOfItsName;
    };
    Hooks hooks;
    struct ProbeTestHooks {
        std::function<int()> filled;
    };
    ProbeTestHooks testHooks;
    std::function<void()> own; // filled by the class itself
    int received = 0;

signals:
    void ping();

public slots:
    void onPing();
    void reset();
    void probeUnconnectedSlot();
};

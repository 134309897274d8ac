#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Something told how many times a thing happened: one method the program calls, one it never
// calls.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void heard(int times) = 0;
    virtual int probeNeverAsked() const = 0;
};

// Slots: one connected, one never connected (moc's tables alone hold it). Hooks: one filled by
// the program, one that nothing fills. Overrides defined in the class, of Qt's and of ours: the
// compiler writes them beside the vtable, with moc's code, since a Q_OBJECT class's first virtual
// method is moc's metaObject(). event() is Qt's to call, heard() the program's, and the helper
// heard() calls is in use with it; probeNeverAsked() nothing calls.
class Relay : public QObject, public Listener {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int()> filled;
        std::function<int()> probeNobodyFills;
    };
    Hooks hooks;
    int received = 0;

    bool event(QEvent *event) override { return event->type() == QEvent::User || QObject::event(event); }
    void heard(int times) override { add(times); }
    int probeNeverAsked() const override { return received; }

signals:
    void ping();

public slots:
    void onPing();
    void probeUnconnectedSlot();

private:
    void add(int times);
};

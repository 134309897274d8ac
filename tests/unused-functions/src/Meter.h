#pragma once

#include <QEvent>
#include <QObject>

// Virtuals defined in the class, in a class moc writes the tables of: its vtable is compiled
// with moc's code, and so are the methods only the vtable holds. An override of Qt's that Qt
// calls, and one of our own interface the program calls, are in use; the other method of that
// interface is never called.
class Source {
public:
    virtual ~Source() = default;
    virtual int level() const = 0;
    virtual int probeInlineNeverCalled() const = 0;
};

class Meter final : public QObject, public Source {
    Q_OBJECT
public:
    int level() const override { return m_level; }
    int probeInlineNeverCalled() const override { return m_level + 1; }

protected:
    bool event(QEvent *event) override
    {
        m_level += event->type() == QEvent::User ? 1 : 0;
        return QObject::event(event);
    }

private:
    int m_level = 0;
};

#include "Counters.h"
#include "Meter.h"
#include "Relay.h"
#include "Shapes.h"
#include "Texts.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char **)
{
    std::unique_ptr<Shape> shape = std::make_unique<Square>(argc + 1);
    Relay relay;
    relay.hooks.filled = [] { return 5; };
    // A variable of the same name is not the member.
    auto probeOnlyALocalOfItsName = [&relay] { return relay.received; };
    QObject::connect(&relay, &Relay::ping, &relay, &Relay::onPing);
    // Another class's reset, named by its member pointer, and a variable called reset: no call of
    // the interfaces' resets.
    const bool reset = argc > 4;
    if (reset)
        QObject::connect(&relay, &Relay::ping, &relay, &Relay::reset);
    emit relay.ping();
    const Box<int> box(argc);
    Meter meter;
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(&meter, &user);
    const Source &source = meter;
    std::unique_ptr<Counter> counter = makeCounter();
    StepDial dial;
    const int sum = shape->area() + probeOnlyALocalOfItsName() + twice(argc) + box.get() +
                    countLetters("abc") + relay.received + counter->next() + dial.turn();
    // The smart pointers' own reset, not the counter's.
    counter.reset();
    shape.reset();
    return (sum + source.level()) % 2;
}

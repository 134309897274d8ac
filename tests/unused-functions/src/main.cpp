#include "Relay.h"
#include "Shapes.h"
#include "Texts.h"

#include <memory>

int main(int argc, char **)
{
    std::unique_ptr<Shape> shape = std::make_unique<Square>(argc + 1);
    Relay relay;
    relay.hooks.filled = [] { return 5; };
    QObject::connect(&relay, &Relay::ping, &relay, &Relay::onPing);
    emit relay.ping();
    const Box<int> box(argc);
    return (shape->area() + twice(argc) + box.get() + countLetters("abc") + relay.received) % 2;
}

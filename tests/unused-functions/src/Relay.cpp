#include "Relay.h"

void Relay::onPing()
{
    own = [this] { ++received; };
    own();
    received += hooks.filled ? hooks.filled() : 1;
}

void Relay::probeUnconnectedSlot()
{
    received += hooks.probeNobodyFills ? hooks.probeNobodyFills() : 2;
}

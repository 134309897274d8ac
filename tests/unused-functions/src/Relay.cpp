/*
 * Counts pings through its own callback and each hook, adding fixed amounts when a hook is empty.
 */
#include "Relay.h"

void Relay::onPing()
{
    own = [this] { ++received; };
    own();
    received += hooks.filled ? hooks.filled() : 1;
    received += testHooks.filled ? testHooks.filled() : 1;
}

void Relay::reset()
{
    received = 0;
}

void Relay::probeUnconnectedSlot()
{
    received += hooks.probeNobodyFills ? hooks.probeNobodyFills() : 2;
}

// What a test of the fixture would do: read by the scan as the tests' code, never built. It fills
// the hook the program leaves empty.
#include "Relay.h"

int main()
{
    Relay relay;
    relay.testHooks.filled = [] { return 9; };
    emit relay.ping();
    return relay.received == 0;
}

/*
 * Runs the page engine without a trace hook, so Plintor.trace does nothing.
 */
#include "platform/browser/engine/EngineRun.h"

int main(int argc, char **argv)
{
    return runPageEngine(argc, argv, nullptr);
}

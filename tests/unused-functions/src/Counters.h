#pragma once

#include <memory>

// An interface of ours whose classes live in a source file, in an anonymous namespace.
class Counter {
public:
    virtual ~Counter() = default;
    virtual int next() = 0;
    virtual int probeAnonymousUnusedStep() const = 0;
    // Named like the standard library's resets the program calls, and never called itself.
    virtual void reset() = 0;
};

std::unique_ptr<Counter> makeCounter();

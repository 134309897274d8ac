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

// Another interface of ours with a reset, its class out of line. The program names `reset` only
// as a variable of its own and as another class's slot, and never calls this one.
class Dial {
public:
    virtual ~Dial();
    virtual int turn() = 0;
    virtual void reset() = 0;
};

class StepDial final : public Dial {
public:
    int turn() override;
    void reset() override;

private:
    int m_turns = 0;
};

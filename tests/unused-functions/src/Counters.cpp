#include "Counters.h"

// Defined inline in a source file: compiled only where code calls it, so nowhere.
inline int probeInlineInSource()
{
    return 11;
}

namespace {

// Overrides defined in a class of a source file: the vtable holds them all. The program calls
// next(); the unused step calls a helper nothing else calls, and one member nothing calls at all.
class TwoStepCounter final : public Counter {
public:
    int next() override { return m_value += 2; }
    int probeAnonymousUnusedStep() const override { return probeOnlyTheStepCalls(); }
    void reset() override { m_value = 0; }
    int probeAnonymousUnusedMember() const { return m_value - 1; }

private:
    int probeOnlyTheStepCalls() const { return m_value * 3; }
    int m_value = 0;
};

} // namespace

Dial::~Dial() = default;

int StepDial::turn()
{
    return ++m_turns;
}

void StepDial::reset()
{
    m_turns = 0;
}

std::unique_ptr<Counter> makeCounter()
{
    return std::make_unique<TwoStepCounter>();
}

#pragma once
// What tests do to a script machine beyond the program's calls: load a page outright (the program
// loads pages only as a call asks for them), read the agent it sends to an address, and tell
// which engine process it has (one past its time is ended for a new one).
#include "platform/browser/EngineProcess.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/browser/MachineSettings.h"
#include "platform/browser/wire/EngineWire.h"

#include <sys/types.h>

struct ScriptMachineHand {
    // Shows `url` (http, https or about:blank) on the engine, within the time of a page load and
    // a script run, as a call's page change does: the remembered script runs again and _data is
    // carried over. False when the load fails or the remembered script reports an error; the
    // last complete page stays then.
    static bool loadPage(CJavascriptMachine &machine, const QString &url)
    {
        platform::browser::EngineOutcome outcome;
        platform::browser::EngineOp op;
        op.kind = platform::browser::WireKind::LoadPage;
        op.text = url;
        return machine.runBounded(machine.m_limits.pageTimeoutMs + machine.m_limits.scriptTimeoutMs, op,
                                  &outcome) &&
               outcome.ok;
    }

    // Runs `call` within `budgetMs` rather than the machine's time-out, as a call within a lookup
    // whose time is nearly up runs: the engine ends it by then and the caller's wait is bounded
    // from it. Answers its code, as Eval does.
    static int evalWithin(CJavascriptMachine &machine, const QString &call, int budgetMs)
    {
        platform::browser::EngineOutcome outcome;
        platform::browser::EngineOp op;
        op.kind = platform::browser::WireKind::Eval;
        op.text = call;
        if (!machine.runBounded(budgetMs, op, &outcome))
            return machine.m_failure;
        return outcome.code;
    }

    // The agent a script's download from `url` is sent with; a null text means the default agent.
    static QString agentForUrl(const CJavascriptMachine &machine, const QString &url)
    {
        return machine.m_settings->agentForUrl(url);
    }

    // The process of the machine's engine now (0 for none): another one, or none, after an
    // operation past its time ended it.
    static pid_t engine(const CJavascriptMachine &machine)
    {
        return machine.m_engine ? machine.m_engine->pid() : 0;
    }
};

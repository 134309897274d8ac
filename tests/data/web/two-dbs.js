// Announces two databases; the second stays out of the automatic search. Blank and nameless
// lines are skipped.
function GetDBs() { PlintorAnswer(2, ' A \nB#SkipAS\n\n#flags only\n'); }
function GetAgent(n) { PlintorAnswer(10, ''); }

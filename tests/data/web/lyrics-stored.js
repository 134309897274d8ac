// Stands for a lyrics script the synchronisation delivered; such a script brings all it needs.
function answer(code, text) { document.body._returnCode = code; document.body._returnText = text; }
function GetAgent(n) { answer(10, ''); }
function Lookup(query, n) { answer(2, 'stored lyrics for ' + query); }

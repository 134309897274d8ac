// Three databases for the Tag From Web dialog's opening search; the second stays out of the
// automatic search. Each asks the test server under its own name (%SERVER% is its address).
function GetDBs() { PlintorAnswer(2, "One\nSkipped#SkipAS\nThree"); }
function Lookup(db, artist, album, page) {
  var text = Plintor.download('%SERVER%/' + db + '?' + PlintorQuery({ artist: artist, album: album }));
  if (!text) { PlintorAnswer(-102, 'no answer from ' + db); return; }
  if (text.indexOf('notfound') == 0) { PlintorAnswer(-101, 'not found'); return; }
  PlintorAnswer(2, text);
}

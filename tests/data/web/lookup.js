// A lookup script for the tests: records come from the test server (%SERVER% is its address);
// some artists make the script fail in the ways a real one can.
function GetDBs() { PlintorAnswer(2, "Test DB\nQuote's \"DB\""); }
function GetAgent(n) { PlintorAnswer(10, 'Fixture Agent/1.0'); }
function Lookup(db, artist, album, page) {
  if (artist == 'throw') throw new Error('lookup broke');
  if (artist == 'none') { PlintorAnswer(-101, 'nothing'); return; }
  if (artist == 'down') { PlintorAnswer(-102, 'site down'); return; }
  if (artist == 'navigate') { PlintorAnswer(1, 'http://127.0.0.1:1/gone'); return; }
  var text = Plintor.download('%SERVER%/record/' + page + '?' + PlintorQuery({ db: db, artist: artist, album: album }));
  if (!text) { PlintorAnswer(-102, 'no answer'); return; }
  if (text.indexOf('notfound') == 0) { PlintorAnswer(-101, 'not found'); return; }
  PlintorAnswer(2, text);
}
function LookupDiscId(discid, freedbid) {
  var text = Plintor.download('%SERVER%/disc?' + PlintorQuery({ id: discid, freedb: freedbid }));
  if (!text) { PlintorAnswer(-102, 'no answer'); return; }
  PlintorAnswer(2, text);
}

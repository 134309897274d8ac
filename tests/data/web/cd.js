// A CD lookup script for the tests: the record of a disc comes from the test server (%SERVER% is
// its address); an answer starting with "notfound" is a disc the database does not know.
function GetDBs() { PlintorAnswer(2, "CD DB"); }
function Lookup(db, artist, album, page) { PlintorAnswer(-101, 'by disc only'); }
function LookupDiscId(discid, freedbid) {
  var text = Plintor.download('%SERVER%/disc?' + PlintorQuery({ id: discid, freedb: freedbid }));
  if (!text) { PlintorAnswer(-102, 'no answer'); return; }
  if (text.indexOf('notfound') == 0) { PlintorAnswer(-101, 'not found'); return; }
  PlintorAnswer(2, text);
}

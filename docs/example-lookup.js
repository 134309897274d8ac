// An example tag database for Tag From Web: albums listed in one JSON file on a web server of
// one's own, for instance http://localhost:8000/albums.json holding
//   [ { "artist": "Orla Brenn", "album": "Small Hours", "year": 1998, "genre": "Ambient",
//       "tracks": [ "Two Seconds", "Half Past", "Three Seconds" ] } ]
// Put it in the DBs folder of the settings folder (~/.config/Brasswick/Plintor/2/DBs/shelf.js) and choose
// "My Shelf" in Tag From Web. A server on this computer (python3 -m http.server 8000 in the folder of
// albums.json) is reached only with Options > Web > "Let lookups reach this computer and its local
// networks" ticked: scripts reach public addresses only by default (lookup-scripts.md). PlintorAnswer, PlintorGetJson and PlintorRecordValue come from the
// program's prologue.

var ShelfAddress = 'http://localhost:8000/albums.json';

function GetDBs() { PlintorAnswer(2, 'My Shelf'); }

// Optional: the User-Agent the downloads send.
function GetAgent(n) { PlintorAnswer(10, 'Plintor shelf script'); }

function Lookup(db, artist, album, page) {
  var got = PlintorGetJson(ShelfAddress, 'My shelf');
  if (got.code) { PlintorAnswer(got.code, got.text); return; } // -102: no answer, -103: no JSON
  var found = [];
  for (var i = 0; i < got.value.length; ++i) {
    var a = got.value[i];
    if ((!artist || a.artist.toLowerCase().indexOf(artist.toLowerCase()) >= 0) &&
        (!album || a.album.toLowerCase().indexOf(album.toLowerCase()) >= 0))
      found.push(a);
  }
  if (page >= found.length) { PlintorAnswer(-101, 'Not found.'); return; }
  var hit = found[page];
  var lines = ['artist: ' + PlintorRecordValue(hit.artist), 'album: ' + PlintorRecordValue(hit.album),
               'year: ' + hit.year, 'genre: ' + PlintorRecordValue(hit.genre),
               'totalrecords: ' + found.length, 'tracks: {'];
  for (var t = 0; t < hit.tracks.length; ++t)
    lines.push((t + 1) + ': {', 'title: ' + PlintorRecordValue(hit.tracks[t]), '}');
  lines.push('}');
  PlintorAnswer(2, lines.join('\n'));
}

function LookupDiscId(discid, freedbid) { PlintorAnswer(-101, 'This shelf knows no disc ids.'); }

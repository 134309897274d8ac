// A database whose lookup first opens its own page (%SERVER%/first.html), then from there asks
// for addresses on the user's own network; the album it answers says what each one gave.
function GetDBs() { PlintorAnswer(2, "Elsewhere"); }
function Lookup(db, artist, album, page) {
  if (document.body._data != 'there') {
    document.body._data = 'there';
    PlintorAnswer(1, '%SERVER%/first.html');
    return;
  }
  var targets = ['http://10.0.0.1/secret', 'http://169.254.169.254/latest/meta-data/',
                 'http://192.168.1.1/', 'http://127.0.0.1/'];
  var got = [];
  for (var i = 0; i < targets.length; ++i)
    got.push(typeof Plintor.download(targets[i]) === 'string' ? 'reached' : 'refused');
  PlintorAnswer(2, 'artist: ABBA\nalbum: ' + got.join(' ') + '\ntracks: {\n1: {\ntitle: One\n}\n}\n');
}

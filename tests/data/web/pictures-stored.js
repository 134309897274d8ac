// Stands for a tag database script the synchronisation delivered, with a picture search of its
// own: it answers what %SERVER%/pics answers, as it is.
function GetDBs() { PlintorAnswer(2, 'Stored DB'); }
function GetPicUrls(artist, album, folder) {
  var text = Plintor.download('%SERVER%/pics?' + PlintorQuery({ artist: artist, album: album, folder: folder }));
  if (!text) { PlintorAnswer(-101, 'Not found.'); return; }
  PlintorAnswer(2, text);
}

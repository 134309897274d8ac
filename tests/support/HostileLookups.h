#pragma once
// Lookup scripts that hand the program tens of megabytes: an address it is to load or download,
// a record it is to read. The program bounds what a script hands it before it takes it apart, so
// each lookup answers within its time-out, costs the program itself little, and never holds its
// window. TagWebDb's tests run them through a session, the display tests through the real window.

struct HostileLookup {
    const char *name;
    const char *lookup; // the body of the script's Lookup(db, artist, album, page)
    const char *said;   // what the error holds; empty: the record is found (its artist is "A")
};

inline constexpr HostileLookup kHostileLookups[] = {
    {"a page change to an address of 40 MiB", "PlintorAnswer(1, 'http://127.0.0.1:9/' + 'a'.repeat(40 << 20));",
     "an address longer than 65536 characters"},
    {"a download of an address of 40 MiB",
     "var r = Plintor.download('http://127.0.0.1:9/' + 'a'.repeat(40 << 20));"
     " PlintorAnswer(-102, Plintor.lasterror());",
     "the address is longer than 65536 characters"},
    {"a record of 60 MiB", "PlintorAnswer(2, 'ab: c\\n'.repeat(10 << 20));",
     "the answer is longer than 4194304 characters"},
    // Two megabytes, well under the answer's bound: the fields cost by their number, each one a
    // genre to keep and to offer in the dialog's list.
    {"a record of a million small fields", "PlintorAnswer(2, 'artist: A\\nalbum: B\\ngenre: ' + 'a;'.repeat(1e6));",
     ""},
    {"a record of 800,000 tracks",
     "PlintorAnswer(2, 'artist: A\\nalbum: B\\ntracks: {\\n' + '1:\\n}\\n'.repeat(8e5) + '}\\n');", ""},
};

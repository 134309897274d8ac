/*
 * Defines the program's field table as compile-time data. Each row holds a display name, an
 * example, a category, an expression keyword, its key in each tag format, four flags and a display
 * position. Compile-time checks keep the display positions a permutation of the rows and allow
 * keywords only on visible rows, and g_FieldIndexByOrder is derived from the table as the inverse
 * of DisplayOrder. At run time, a hash built once from the table maps keywords to rows, and
 * FieldSupportedByTagKind uses the per-format keys to decide which rows a tag kind offers.
 * RegisterFieldKeywords hands the keyword-to-row and row-to-keyword conversions to the presets
 * code.
 */
#include "fields/Fields.h"

#include "settings/Preset.h"

#include <QHash>

#include <iterator>

// Every pointer below refers to a string literal, so the table is constant-initialised: it
// exists before any code runs, needs no build step and is safe to read from any thread.

constexpr const char *const g_FieldCategories[10] = {"Basic",    "File Info", "Facts",        "Credits",
                                                     "Original", "Media",     "Distribution", "Sorting",
                                                     "Web",      "Special"};

namespace {
// The same placeholder address for every web-address row.
constexpr const char *kWebExample = "https://www.example.com/";
} // namespace

// {Name, Example, Category, Keyword,
//  Id3Frame, WmAttribute, ApeKey, VorbisKey, Mp4Item,
//  IsExtended, IsVisible, IsWritable, IsColumn, DisplayOrder}
// Row indexes are stored in settings and keywords in presets: rows are only ever appended.
// Recording Time and Release Time share "TDRC", and Encoder Settings and Tool Name share the
// MP4 item "©too": tags have one slot for each pair.
// clang-format off
constexpr FieldDef g_Fields[kFieldCount] = {
    /*   0 */ {"", nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 0, 0, 0, 0},
    /*   1 */ {"Track Number", "03", g_FieldCategories[0], "track",
               "TRCK", "WM/TrackNumber", "TRACK", "TRACKNUMBER", "trkn",
               0, 1, 1, 1, 1},
    /*   2 */ {"Title", "Some great song", g_FieldCategories[0], "title",
               "TIT2", "Title", "TITLE", "TITLE", "\xA9" "nam",
               0, 1, 1, 1, 2},
    /*   3 */ {"Track Artist", "The artist", g_FieldCategories[0], "artist",
               "TPE1", "Author", "ARTIST", "ARTIST", "\xA9" "ART",
               0, 1, 1, 1, 3},
    /*   4 */ {"Album", "Some great album", g_FieldCategories[0], "album",
               "TALB", "WM/AlbumTitle", "ALBUM", "ALBUM", "\xA9" "alb",
               0, 1, 1, 1, 4},
    /*   5 */ {"Genre", "Rock", g_FieldCategories[0], "genre",
               "TCON", "WM/GenreID", "GENRE", "GENRE", "\xA9" "gen",
               0, 1, 1, 1, 5},
    /*   6 */ {"Year", "1975", g_FieldCategories[0], "year",
               "TYER", "WM/Year", "YEAR", "DATE", "\xA9" "day",
               0, 1, 1, 1, 6},
    /*   7 */ {"Comment", "Recorded in a studio", g_FieldCategories[0], "comment",
               "COMM", "Description", "COMMENT", "COMMENT", "\xA9" "cmt",
               0, 1, 1, 1, 7},
    /*   8 */ {"Filename", "Filename", g_FieldCategories[1], "fn",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 8},
    /*   9 */ {"Folder Name", "Singles", g_FieldCategories[1], "folder",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 9},
    /*  10 */ {"Parent Folder Name", "My Music", g_FieldCategories[1], "folderup",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 10},
    /*  11 */ {"Location", "c:\\My Music\\Singles", g_FieldCategories[1], "loc",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 11},
    /*  12 */ {"Length", "5:17", g_FieldCategories[1], "len",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 12},
    /*  13 */ {"Bitrate", "128", g_FieldCategories[1], "bitrate",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 13},
    /*  14 */ {"Sample Rate", "44100", g_FieldCategories[1], "samplerate",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 14},
    /*  15 */ {"Channels", "Stereo", g_FieldCategories[1], "channels",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 15},
    /*  16 */ {"Extension", "mp3", g_FieldCategories[1], "ext",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 16},
    /*  17 */ {"File Size", "2,765 kb", g_FieldCategories[1], "size",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 17},
    /*  18 */ {"Time Modified", "01/01/1970 01:00", g_FieldCategories[1], "ftimemod",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 18},
    /*  19 */ {"Time Created", "01/01/1970 01:00", g_FieldCategories[1], "ftimecr",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 19},
    /*  20 */ {"Time Accessed", "01/01/1970 01:00", g_FieldCategories[1], "ftimeacc",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 20},
    /*  21 */ {"File Attributes", "RHAS", g_FieldCategories[1], "fatrbs",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 21},
    /*  22 */ {"Subtitle", "Some subtitle", g_FieldCategories[2], "subtitle",
               "TIT3", "WM/SubTitle", "SUBTITLE", "SUBTITLE", "----:com.apple.iTunes:SUBTITLE",
               1, 1, 1, 1, 22},
    /*  23 */ {"SubTitle Description", "Great subtitle", g_FieldCategories[2], "subttdes",
               nullptr, "WM/SubTitleDescription", nullptr, nullptr, "ldes",
               1, 1, 1, 1, 23},
    /*  24 */ {"Track", "03", g_FieldCategories[2], nullptr,
               nullptr, "WM/Track", nullptr, nullptr, nullptr,
               0, 0, 1, 1, 24},
    /*  25 */ {"Album Artist / Band", "The Band", g_FieldCategories[3], "band",
               "TPE2", "WM/AlbumArtist", "ALBUM ARTIST", "ALBUMARTIST", "aART",
               1, 1, 1, 1, 25},
    /*  26 */ {"Remix Artist", "some artist", g_FieldCategories[3], "remix",
               "TPE4", "WM/ModifiedBy", "MIXARTIST", "REMIXER", "----:com.apple.iTunes:REMIXER",
               1, 1, 1, 1, 26},
    /*  27 */ {"Composer", "some composer", g_FieldCategories[3], "composer",
               "TCOM", "WM/Composer", "COMPOSER", "COMPOSER", "\xA9" "wrt",
               1, 1, 1, 1, 27},
    /*  28 */ {"Lyricist / Writer", "some lyricist", g_FieldCategories[3], "lyricist",
               "TEXT", "WM/Writer", "LYRICIST", "LYRICIST", "----:com.apple.iTunes:LYRICIST",
               1, 1, 1, 1, 28},
    /*  29 */ {"Conductor", "some conductor", g_FieldCategories[3], "conductor",
               "TPE3", "WM/Conductor", "CONDUCTOR", "CONDUCTOR", "----:com.apple.iTunes:CONDUCTOR",
               1, 1, 1, 1, 29},
    /*  30 */ {"Producer", "some producer", g_FieldCategories[3], "producer",
               nullptr, "WM/Producer", "PRODUCER", "PRODUCER", "----:com.apple.iTunes:PRODUCER",
               1, 1, 1, 1, 30},
    /*  31 */ {"Director", "some director", g_FieldCategories[3], "director",
               nullptr, "WM/Director", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 31},
    /*  32 */ {"Original Album", "some album", g_FieldCategories[4], "orgalbum",
               "TOAL", "WM/OriginalAlbumTitle", "ORIGINALALBUM", "ORIGINALALBUM", nullptr,
               1, 1, 1, 1, 34},
    /*  33 */ {"Original Artist(s)", "original guy", g_FieldCategories[4], "orgartist",
               "TOPE", "WM/OriginalArtist", "ORIGINALARTIST", "ORIGINALARTIST", nullptr,
               1, 1, 1, 1, 35},
    /*  34 */ {"Original Filename", "aaaa.mp3", g_FieldCategories[4], "orgfn",
               "TOFN", "WM/OriginalFilename", "ORIGINALFILENAME", "ORIGINALFILENAME", nullptr,
               1, 1, 1, 1, 36},
    /*  35 */ {"Original Lyricist(s)", "Some Lyricist", g_FieldCategories[4], "orglyricist",
               "TOLY", "WM/OriginalLyricist", "ORIGINALLYRICIST", "ORIGINALLYRICIST", nullptr,
               1, 1, 1, 1, 37},
    /*  36 */ {"Original Release Time", "23:11", g_FieldCategories[4], "orgtime",
               "TDOR", "WM/OriginalReleaseTime", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 38},
    /*  37 */ {"Original Release Year", "12/30/99", g_FieldCategories[4], "orgyear",
               "TORY", "WM/OriginalReleaseYear", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 39},
    /*  38 */ {"Recording Dates", "october 66", g_FieldCategories[2], "recdate",
               "TRDA", nullptr, "RECORD DATE", nullptr, nullptr,
               1, 1, 1, 1, 40},
    /*  39 */ {"Mood", "chill", g_FieldCategories[2], "mood",
               "TMOO", "WM/Mood", "MOOD", "MOOD", "----:com.apple.iTunes:MOOD",
               1, 1, 1, 1, 41},
    /*  40 */ {"Category", "classics", g_FieldCategories[2], "categ",
               nullptr, "WM/Category", nullptr, nullptr, "catg",
               1, 1, 1, 1, 42},
    /*  41 */ {"Genre (2)", "Rock", g_FieldCategories[2], "genre2",
               nullptr, "WM/Genre", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 43},
    /*  42 */ {"Tempo (BPM)", "90 BPM", g_FieldCategories[2], "tempo",
               "TBPM", "WM/BeatsPerMinute", "BPM", "BPM", "tmpo",
               1, 1, 1, 1, 44},
    /*  43 */ {"Rating", "5", g_FieldCategories[2], "rating",
               nullptr, "Rating", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 45},
    /*  44 */ {"Initial Key", "C#", g_FieldCategories[2], "key",
               "TKEY", "WM/InitialKey", "INITIALKEY", "INITIALKEY", nullptr,
               1, 1, 1, 1, 46},
    /*  45 */ {"Publisher / Organization", "some publisher", g_FieldCategories[2], "publisher",
               "TPUB", "WM/Publisher", "PUBLISHER", "ORGANIZATION", nullptr,
               1, 1, 1, 1, 47},
    /*  46 */ {"Language(s)", "English", g_FieldCategories[2], "language",
               "TLAN", "WM/Language", "LANGUAGE", "LANGUAGE", "----:com.apple.iTunes:LANGUAGE",
               1, 1, 1, 1, 48},
    /*  47 */ {"ISRC", nullptr, g_FieldCategories[2], "isrc",
               "TSRC", "WM/ISRC", "ISRC", "ISRC", "----:com.apple.iTunes:ISRC",
               1, 1, 1, 1, 49},
    /*  48 */ {"Period", nullptr, g_FieldCategories[2], "period",
               nullptr, "WM/Period", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 50},
    /*  49 */ {"Copyright", "( c ) copyrighted", g_FieldCategories[2], "copyright",
               "TCOP", "Copyright", "COPYRIGHT", "COPYRIGHT", "cprt",
               1, 1, 1, 1, 51},
    /*  50 */ {"Content Distributor", nullptr, g_FieldCategories[2], "distributor",
               nullptr, "WM/ContentDistributor", "PUBLICATIONRIGHT", nullptr, nullptr,
               1, 1, 1, 1, 52},
    /*  51 */ {"Content Group", nullptr, g_FieldCategories[2], "contgrp",
               "TIT1", "WM/ContentGroupDescription", nullptr, nullptr, "\xA9" "grp",
               1, 1, 1, 1, 53},
    /*  52 */ {"Parental Rating", nullptr, g_FieldCategories[2], "parrating",
               nullptr, "WM/ParentalRating", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 54},
    /*  53 */ {"Parental Rating Reason", nullptr, g_FieldCategories[2], "parreason",
               nullptr, "WM/ParentalRatingReason", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 55},
    /*  54 */ {"Record Location", nullptr, g_FieldCategories[2], "reclocation",
               nullptr, nullptr, "RECORD LOCATION", "LOCATION", nullptr,
               1, 1, 1, 1, 56},
    /*  55 */ {"Disc # / Part Of Set", nullptr, g_FieldCategories[2], "set",
               "TPOS", "WM/PartOfSet", "DISC", "DISCNUMBER", "disk",
               1, 1, 1, 1, 57},
    /*  56 */ {"Duration (Tag)", nullptr, g_FieldCategories[5], "duration",
               "TLEN", "Duration", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 61},
    /*  57 */ {"Playlist Delay", nullptr, g_FieldCategories[5], "pldelay",
               "TDLY", "WM/PlaylistDelay", "PLAYLISTDELAY", "PLAYLISTDELAY", nullptr,
               1, 1, 1, 1, 62},
    /*  58 */ {"Date", "30/12/99", g_FieldCategories[5], "date",
               "TDAT", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 63},
    /*  59 */ {"Time", "23:23", g_FieldCategories[5], "time",
               "TIME", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 64},
    /*  60 */ {"DRM", nullptr, g_FieldCategories[5], "drm",
               nullptr, "WM/DRM", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 65},
    /*  61 */ {"DVD ID", "897349875", g_FieldCategories[5], "dvdid",
               nullptr, "WM/DVDID", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 66},
    /*  62 */ {"Codec", "lame", g_FieldCategories[5], "codec",
               nullptr, "WM/Codec", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 67},
    /*  63 */ {"Encoded By", "Plintor", g_FieldCategories[5], "encoder",
               "TENC", "WM/EncodedBy", "ENCODEDBY", "ENCODEDBY", "\xA9" "enc",
               1, 1, 1, 1, 68},
    /*  64 */ {"Encoder Settings", "128kbs VBR", g_FieldCategories[5], "encset",
               "TSSE", "WM/EncodingSettings", "ENCODING", "ENCODING", "\xA9" "too",
               1, 1, 1, 1, 69},
    /*  65 */ {"Tool Name", "Plintor", g_FieldCategories[5], "tool",
               nullptr, "WM/ToolName", nullptr, nullptr, "\xA9" "too",
               1, 1, 1, 1, 70},
    /*  66 */ {"Tool Version", "1.0", g_FieldCategories[5], "toolv",
               nullptr, "WM/ToolVersion", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 71},
    /*  67 */ {"File Owner", "Owner", g_FieldCategories[5], "filow",
               "TOWN", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 72},
    /*  68 */ {"File Size", "1000 kb", g_FieldCategories[5], "filsz",
               "TSIZ", "FileSize", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 73},
    /*  69 */ {"File Type", "Mp3 File", g_FieldCategories[5], "type",
               "TFLT", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 74},
    /*  70 */ {"Signature Name", nullptr, g_FieldCategories[5], "signm",
               nullptr, "Signature_Name", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 75},
    /*  71 */ {"Unique File Identifier", nullptr, g_FieldCategories[5], "ufilid",
               nullptr, "WM/UniqueFileIdentifier", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 76},
    /*  72 */ {"Protection Type", nullptr, g_FieldCategories[5], "prottp",
               nullptr, "WM/ProtectionType", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 77},
    /*  73 */ {"Media Credits", nullptr, g_FieldCategories[5], "medcdt",
               nullptr, "WM/MediaCredits", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 86},
    /*  74 */ {"Media Type", nullptr, g_FieldCategories[5], "medtyp",
               "TMED", nullptr, "MEDIA", "MEDIA", "----:com.apple.iTunes:MEDIA",
               1, 1, 1, 1, 87},
    /*  75 */ {"Media Original Channel", nullptr, g_FieldCategories[6], "medogch",
               nullptr, "WM/MediaOriginalChannel", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 88},
    /*  76 */ {"Media Station Call Sign", nullptr, g_FieldCategories[6], "medstsi",
               nullptr, "WM/MediaStationCallSign", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 89},
    /*  77 */ {"Media Station Name", nullptr, g_FieldCategories[6], "medstnm",
               nullptr, "WM/MediaStationName", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 90},
    /*  78 */ {"Network Affiliation", nullptr, g_FieldCategories[6], "medntaf",
               nullptr, "WM/MediaNetworkAffiliation", nullptr, nullptr, "tvnn",
               1, 1, 1, 1, 91},
    /*  79 */ {"Provider", nullptr, g_FieldCategories[6], "provider",
               nullptr, "WM/Provider", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 92},
    /*  80 */ {"Provider Copyright", nullptr, g_FieldCategories[6], "provcpr",
               nullptr, "WM/ProviderCopyright", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 93},
    /*  81 */ {"Provider Rating", nullptr, g_FieldCategories[6], "provrat",
               nullptr, "WM/ProviderRating", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 94},
    /*  82 */ {"Provider Style", nullptr, g_FieldCategories[6], "provsty",
               nullptr, "WM/ProviderStyle", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 95},
    /*  83 */ {"Subscription Content ID", nullptr, g_FieldCategories[6], "sbscctid",
               nullptr, "WM/SubscriptionContentID", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 96},
    /*  84 */ {"Radio Station Name", "98.9 FM", g_FieldCategories[6], "radio",
               "TRSN", "WM/RadioStationName", "RADIOSTATION", "RADIOSTATION", nullptr,
               1, 1, 1, 1, 97},
    /*  85 */ {"Radio Station Owner", "radio", g_FieldCategories[6], "radioow",
               "TRSO", "WM/RadioStationOwner", "RADIOSTATIONOWNER", "RADIOSTATIONOWNER", nullptr,
               1, 1, 1, 1, 98},
    /*  86 */ {"Original Broadcast Date", "30/12/99", g_FieldCategories[6], "orgbrddt",
               nullptr, "WM/MediaOriginalBroadcastDateTime", "ORIGINALDATE", "ORIGINALDATE", "----:com.apple.iTunes:ORIGINALDATE",
               1, 1, 1, 1, 99},
    /*  87 */ {"Artist Webpage", kWebExample, g_FieldCategories[8], "wwwart",
               "WOAR", "WM/AuthorURL", "BIBLIOGRAPHY", "CONTACT", nullptr,
               1, 1, 1, 1, 102},
    /*  88 */ {"Album Cover Url", kWebExample, g_FieldCategories[8], "wwwcvr",
               nullptr, "WM/AlbumCoverURL", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 103},
    /*  89 */ {"Banner Image Url", kWebExample, g_FieldCategories[8], "wwwbnr",
               nullptr, "BannerImageURL", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 104},
    /*  90 */ {"Copyright Url", kWebExample, g_FieldCategories[8], "wwwcpr",
               "WCOP", "CopyrightURL", "COPYRIGHTURL", "COPYRIGHTURL", nullptr,
               1, 1, 1, 1, 105},
    /*  91 */ {"Commercial Info Webpage", kWebExample, g_FieldCategories[8], "wwwcomm",
               "WCOM", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 106},
    /*  92 */ {"Payment Webpage", kWebExample, g_FieldCategories[8], "wwwpaym",
               "WPAY", nullptr, "PAYMENTWEBPAGE", "PAYMENTWEBPAGE", nullptr,
               1, 1, 1, 1, 107},
    /*  93 */ {"Publisher Webpage", kWebExample, g_FieldCategories[8], "wwwpubl",
               "WPUB", nullptr, "PUBLISHERWEBPAGE", "PUBLISHERWEBPAGE", nullptr,
               1, 1, 1, 1, 108},
    /*  94 */ {"Radio Station Webpage", kWebExample, g_FieldCategories[8], "wwwradio",
               "WORS", nullptr, "RADIOSTATIONWEBPAGE", "RADIOSTATIONWEBPAGE", nullptr,
               1, 1, 1, 1, 109},
    /*  95 */ {"Official Audio File Url", kWebExample, g_FieldCategories[8], "wwwfile",
               "WOAF", "WM/AudioFileURL", nullptr, nullptr, "purl",
               1, 1, 1, 1, 110},
    /*  96 */ {"Audio Source Url", kWebExample, g_FieldCategories[8], "wwwsrc",
               "WOAS", "WM/AudioSourceURL", nullptr, nullptr, nullptr,
               1, 1, 1, 1, 111},
    /*  97 */ {"Promotion Webpage", kWebExample, g_FieldCategories[8], "wwwpromo",
               nullptr, "WM/PromotionURL", "RELATED", nullptr, nullptr,
               1, 1, 1, 1, 112},
    /*  98 */ {"Virtual/Temporary Field 1", "temp", g_FieldCategories[9], "temp",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 113},
    /*  99 */ {"Virtual/Temporary Field 2", "temp2", g_FieldCategories[9], "temp2",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 114},
    /* 100 */ {"Marker", "00AAFFCC", g_FieldCategories[9], "marker",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 115},
    /* 101 */ {"Current Time", "01/01/1970 01:00", g_FieldCategories[9], "timenow",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 0, 116},
    /* 102 */ {"Total Files in List", "10", g_FieldCategories[9], "total",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 0, 117},
    /* 103 */ {"Features", "L P", g_FieldCategories[9], "features",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 1, 118},
    /* 104 */ {"Position in List", "1", g_FieldCategories[9], "listpos",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 0, 119},
    /* 105 */ {"Total Files Selected", "1", g_FieldCategories[9], "selcnt",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 0, 120},
    /* 106 */ {"Order in Selection", "1", g_FieldCategories[9], "selorder",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 0, 0, 121},
    /* 107 */ {"Lyrics", nullptr, g_FieldCategories[9], "lyrics",
               "USLT", "WM/Lyrics", "LYRICS", "LYRICS", "\xA9" "lyr",
               0, 1, 1, 1, 122},
    /* 108 */ {"Sort Artist", nullptr, g_FieldCategories[7], "sortartist",
               "TSOP", nullptr, "ARTISTSORT", "ARTISTSORT", "soar",
               1, 1, 1, 1, 78},
    /* 109 */ {"Sort Album", nullptr, g_FieldCategories[7], "sortalbum",
               "TSOA", nullptr, "ALBUMSORT", "ALBUMSORT", "soal",
               1, 1, 1, 1, 79},
    /* 110 */ {"Sort Title", nullptr, g_FieldCategories[7], "sorttitle",
               "TSOT", nullptr, "TITLESORT", "TITLESORT", "sonm",
               1, 1, 1, 1, 80},
    /* 111 */ {"Set Subtitle", nullptr, g_FieldCategories[2], "setstitle",
               "TSST", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 58},
    /* 112 */ {"Encoding Time", nullptr, g_FieldCategories[5], "enctime",
               "TDEN", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 84},
    /* 113 */ {"Recording Time", nullptr, g_FieldCategories[2], "rectime",
               "TDRC", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 59},
    /* 114 */ {"Release Time", nullptr, g_FieldCategories[2], "reltime",
               "TDRC", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 60},
    /* 115 */ {"Tagging Time", nullptr, g_FieldCategories[5], "tagtime",
               "TDTG", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 85},
    /* 116 */ {"Involved People", nullptr, g_FieldCategories[3], "involved",
               "TIPL", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 32},
    /* 117 */ {"Musicians Credit List", nullptr, g_FieldCategories[3], "musicians",
               "TMCL", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 33},
    /* 118 */ {"Produced Notice", nullptr, g_FieldCategories[6], "prodnotice",
               "TPRO", nullptr, nullptr, nullptr, nullptr,
               1, 1, 1, 1, 100},
    /* 119 */ {"Tv Show", nullptr, g_FieldCategories[6], "tvshow",
               nullptr, nullptr, "TVSHOW", "TVSHOW", "tvsh",
               1, 1, 1, 1, 101},
    /* 120 */ {"Sort Album Artist", nullptr, g_FieldCategories[7], "sortalbart",
               nullptr, nullptr, "ALBUMARTISTSORT", "ALBUMARTISTSORT", "soaa",
               1, 1, 1, 1, 81},
    /* 121 */ {"Sort Composer", nullptr, g_FieldCategories[7], "sortcomp",
               nullptr, nullptr, "COMPOSERSORT", "COMPOSERSORT", "soco",
               1, 1, 1, 1, 82},
    /* 122 */ {"Sort Show", nullptr, g_FieldCategories[7], "sortshow",
               nullptr, nullptr, "SHOWSORT", "SHOWSORT", "sosn",
               1, 1, 1, 1, 83},
    /* 123 */ {"(Self)", nullptr, g_FieldCategories[9], "self",
               nullptr, nullptr, nullptr, nullptr, nullptr,
               0, 1, 1, 0, 123},
};
// clang-format on

namespace {

// Checked by the static_assert below, so a table whose display positions repeat or reach
// kFieldCount does not compile. Each row marks its position in `seen`, and the bound test runs
// first so an out-of-range position never indexes the array. There are as many positions as rows,
// so no repeat also means no gap, which lets rowAtOrder find every position. Any rows
// value-initialised beyond those written would all carry position 0 and fail this check as well.
constexpr bool displayOrderIsPermutation()
{
    bool seen[kFieldCount] = {};
    for (const FieldDef &field : g_Fields) {
        if (field.DisplayOrder >= kFieldCount || seen[field.DisplayOrder])
            return false;
        seen[field.DisplayOrder] = true;
    }
    return true;
}
// Example: Original Album is row 32 but position 34, and Involved People is row 116 but position
// 32; each position still occurs exactly once.
static_assert(displayOrderIsPermutation(), "every display position must hold exactly one row");

// An invisible row's keyword would be unknown to expressions; keeping invisible rows without a
// keyword lets the keyword map hold every keyword it is given.
constexpr bool onlyVisibleRowsHaveKeywords()
{
    // In the table, rows 0 and 24 are the invisible ones, and neither has a keyword.
    for (const FieldDef &field : g_Fields) {
        if (field.Keyword && !field.IsVisible)
            return false;
    }
    return true;
}
// Giving a keyword to a row whose IsVisible is 0 stops the build here.
static_assert(onlyVisibleRowsHaveKeywords());

// A linear search for the row that holds display position `order`. It is used only to fill
// g_FieldIndexByOrder, where constexpr makes it run during compilation. The 0 fallback cannot be
// reached for positions below kFieldCount, because the permutation check guarantees each such
// position belongs to some row.
constexpr uint8_t rowAtOrder(int order)
{
    for (int row = 0; row < kFieldCount; ++row) {
        if (g_Fields[row].DisplayOrder == order)
            return static_cast<uint8_t>(row);
    }
    return 0;
}

} // namespace

// The inverse of DisplayOrder: entry k is the row shown at position k. With the table above, entry
// 0 is row 0, entry 32 is row 116 and entry 34 is row 32. The lookups are evaluated by the
// compiler, so the array needs no run-time filling. If kFieldCount grows without a matching
// rowAtOrder entry, the missing entries are zero and name row 0.
constexpr uint8_t g_FieldIndexByOrder[kFieldCount] = {
    rowAtOrder(0),   rowAtOrder(1),   rowAtOrder(2),   rowAtOrder(3),   rowAtOrder(4),   rowAtOrder(5),
    rowAtOrder(6),   rowAtOrder(7),   rowAtOrder(8),   rowAtOrder(9),   rowAtOrder(10),  rowAtOrder(11),
    rowAtOrder(12),  rowAtOrder(13),  rowAtOrder(14),  rowAtOrder(15),  rowAtOrder(16),  rowAtOrder(17),
    rowAtOrder(18),  rowAtOrder(19),  rowAtOrder(20),  rowAtOrder(21),  rowAtOrder(22),  rowAtOrder(23),
    rowAtOrder(24),  rowAtOrder(25),  rowAtOrder(26),  rowAtOrder(27),  rowAtOrder(28),  rowAtOrder(29),
    rowAtOrder(30),  rowAtOrder(31),  rowAtOrder(32),  rowAtOrder(33),  rowAtOrder(34),  rowAtOrder(35),
    rowAtOrder(36),  rowAtOrder(37),  rowAtOrder(38),  rowAtOrder(39),  rowAtOrder(40),  rowAtOrder(41),
    rowAtOrder(42),  rowAtOrder(43),  rowAtOrder(44),  rowAtOrder(45),  rowAtOrder(46),  rowAtOrder(47),
    rowAtOrder(48),  rowAtOrder(49),  rowAtOrder(50),  rowAtOrder(51),  rowAtOrder(52),  rowAtOrder(53),
    rowAtOrder(54),  rowAtOrder(55),  rowAtOrder(56),  rowAtOrder(57),  rowAtOrder(58),  rowAtOrder(59),
    rowAtOrder(60),  rowAtOrder(61),  rowAtOrder(62),  rowAtOrder(63),  rowAtOrder(64),  rowAtOrder(65),
    rowAtOrder(66),  rowAtOrder(67),  rowAtOrder(68),  rowAtOrder(69),  rowAtOrder(70),  rowAtOrder(71),
    rowAtOrder(72),  rowAtOrder(73),  rowAtOrder(74),  rowAtOrder(75),  rowAtOrder(76),  rowAtOrder(77),
    rowAtOrder(78),  rowAtOrder(79),  rowAtOrder(80),  rowAtOrder(81),  rowAtOrder(82),  rowAtOrder(83),
    rowAtOrder(84),  rowAtOrder(85),  rowAtOrder(86),  rowAtOrder(87),  rowAtOrder(88),  rowAtOrder(89),
    rowAtOrder(90),  rowAtOrder(91),  rowAtOrder(92),  rowAtOrder(93),  rowAtOrder(94),  rowAtOrder(95),
    rowAtOrder(96),  rowAtOrder(97),  rowAtOrder(98),  rowAtOrder(99),  rowAtOrder(100), rowAtOrder(101),
    rowAtOrder(102), rowAtOrder(103), rowAtOrder(104), rowAtOrder(105), rowAtOrder(106), rowAtOrder(107),
    rowAtOrder(108), rowAtOrder(109), rowAtOrder(110), rowAtOrder(111), rowAtOrder(112), rowAtOrder(113),
    rowAtOrder(114), rowAtOrder(115), rowAtOrder(116), rowAtOrder(117), rowAtOrder(118), rowAtOrder(119),
    rowAtOrder(120), rowAtOrder(121), rowAtOrder(122), rowAtOrder(123)};

namespace {

// The ID3v1 genres with the Winamp extensions, spelt as players have always spelt them.
// clang-format off
constexpr const char *kGenreNames[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "Britpop", "Negerpunk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock ", "Merengue", "Salsa", "Trash Metal", "Anime", "JPop", "Synthpop"
};
// clang-format on
static_assert(std::size(kGenreNames) == 148);

// Maps each keyword to its row and leaves out rows without one, such as rows 0 and 24. Keys are
// compared exactly, so lookups are case-sensitive: "title" gives row 2, while "Title" finds
// nothing.
const QHash<QString, uint8_t> &keywordMap()
{
    // Built on first use; C++ makes that one-time initialisation thread-safe.
    static const QHash<QString, uint8_t> map = [] {
        QHash<QString, uint8_t> rows;
        // Reserves room for every row, two more than the keyed rows need, so filling never grows
        // the hash.
        rows.reserve(kFieldCount);
        for (int row = 0; row < kFieldCount; ++row) {
            // QHash::insert replaces an existing key, so if two rows ever shared a keyword, the
            // later row would be the one found.
            if (g_Fields[row].Keyword)
                rows.insert(QString::fromLatin1(g_Fields[row].Keyword), static_cast<uint8_t>(row));
        }
        return rows;
    }();
    return map;
}

// The row-to-keyword direction handed to Presets. A row outside the table also comes back as an
// empty string, because GetFieldKeyword returns null for it.
QString keywordOfRow(int row)
{
    return QString::fromLatin1(GetFieldKeyword(row)); // null gives ""
}

// The keyword-to-row direction handed to Presets, widened to int. The empty row 0 stands for an
// unknown keyword.
int rowOfKeyword(const QString &keyword)
{
    return FindFieldByKeyword(keyword);
}

} // namespace

// Returns 0 for an unknown or empty keyword. Row 0 has no keyword, so 0 never doubles as a real
// match.
uint8_t FindFieldByKeyword(const QString &keyword)
{
    // The const value() with a default does not insert anything for a missing key.
    return keywordMap().value(keyword, 0);
}

// Returns a pointer into the constant table that stays valid for the whole run. It returns null
// for a row outside 0 to kFieldCount-1 or a row without a keyword.
const char *GetFieldKeyword(int row)
{
    if (row < 0 || row >= kFieldCount)
        return nullptr;
    return g_Fields[row].Keyword;
}

// Looks up an ID3v1 genre number from 0 to 147; any other number gives a null QString. Example: 17
// gives "Rock" and 147 gives "Synthpop".
QString GetGenreName(int number)
{
    // The first test refuses negative numbers, and the cast keeps the second comparison between
    // signed ints.
    if (number < 0 || number >= static_cast<int>(std::size(kGenreNames)))
        return QString();
    return QString::fromLatin1(kGenreNames[number]);
}

// Says whether a tag of kind `kind` has a place for row `row`. Rows in the File Info and Special
// categories always pass, and the format kinds pass a row only when that format's key in the row
// is non-null. Rows outside the table and unknown kinds fail. Example: Director (row 31) has no
// ID3v2 frame, so it is refused for TagKindId3v2 but accepted for TagKindWindowsMedia through its
// Windows Media attribute.
bool FieldSupportedByTagKind(int row, uint32_t kind)
{
    if (row < 0 || row >= kFieldCount)
        return false;
    const FieldDef &field = g_Fields[row];
    // File properties, in-memory values and the other special rows are offered whatever the tag.
    const char *const fileInfo = g_FieldCategories[1];
    const char *const special = g_FieldCategories[9];
    // Categories are compared by address, not by text. This works because every row's Category is
    // the g_FieldCategories pointer itself, so a row must take its category from that array rather
    // than from a separate literal with the same text. Lyrics (row 107) is in Special and so
    // passes for every kind.
    if (field.Category == special || field.Category == fileInfo)
        return true;
    // Each format kind consults exactly one key column of the row.
    switch (kind) {
    case TagKindId3v2:
        return field.Id3Frame != nullptr;
    case TagKindWindowsMedia:
        return field.WmAttribute != nullptr;
    case TagKindMp4:
        return field.Mp4Item != nullptr;
    case TagKindApe:
        return field.ApeKey != nullptr;
    case TagKindXiph:
        return field.VorbisKey != nullptr;
    // Decided by row index alone, inclusive at both ends, without looking at any key column.
    case TagKindOther:
    case TagKindId3v1:
        // The common fields of every tag; the track number is left out.
        return row >= FieldTitle && row <= FieldComment;
    case TagKindVirtual:
        // A virtual tag accepts every row in the table, whether or not the row has keys.
        return true;
    default:
        return false;
    }
}

// Installs keywordOfRow and rowOfKeyword as the presets' conversions between row indexes and
// keywords. Through them, an unknown keyword comes back as row 0 and a row without a keyword comes
// back as an empty string.
void RegisterFieldKeywords()
{
    Presets::FieldKeywords keywords;
    keywords.keywordOf = keywordOfRow;
    keywords.rowOf = rowOfKeyword;
    Presets::SetFieldKeywords(keywords);
}

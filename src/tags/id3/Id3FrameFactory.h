#pragma once

namespace TagLib::ID3v2 {
class FrameFactory;
class Tag;
} // namespace TagLib::ID3v2

// How every container's ID3v2 tag is read (MPEG audio, AAC, AIFF, WAV, TrueAudio, DSF, DSDIFF):
// as TagLib does, except for frames it would lose on the next save.
// - An ID3v2.3 tag's RVAD, EQUA, TRDA and TSIZ frames, which TagLib discards for having no
//   ID3v2.4 counterpart, are kept as they are (an ID3v2.3 tag is saved as ID3v2.3).
// - WFED, the podcast feed address, is kept as its bytes: iTunes writes it as a text frame and
//   other taggers (mutagen) as a link frame, which TagLib's text frame would mangle.
namespace Id3FrameFactory {

// The factory to read with; lives as long as the program.
TagLib::ID3v2::FrameFactory *instance();

// Gives the frames the factory set aside their own ids again; call after every read of a tag
// through the factory, before the tag is used or saved.
void restoreIds(TagLib::ID3v2::Tag &tag);

// Puts the frames of `from`, read through the factory, in place of those of `to` (a tag a TagLib
// file class read with TagLib's own factory and owns), leaving `from` empty.
void replaceFrames(TagLib::ID3v2::Tag &to, TagLib::ID3v2::Tag &from);

} // namespace Id3FrameFactory

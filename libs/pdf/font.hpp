#pragma once
// Fonts the writer embeds and the glyph runs drawn with them.
//
// A font program (OpenType with TrueType outlines, or with CFF outlines) is handed to the document
// once; the writer checks it by a trial subset and then either takes it or refuses it. Glyphs drawn
// with it are collected, and when the document is finished each font is subset to the glyphs used,
// keeping their ids, and written as a composite font: TrueType outlines as a CIDFontType2 with
// FontFile2, CFF outlines as a CIDFontType0 with FontFile3 /OpenType (addressed by the CIDs of a
// CID-keyed CFF's charset, by glyph id otherwise). Its codes are its own, given in drawing order, one
// byte each for the first 192 glyphs and two bytes after (an encoding CMap gives their CIDs); a
// font of more glyphs than those codes number uses Identity-H. Each font carries widths equal to
// its advances and a ToUnicode map that gives every glyph the first text it was drawn with; where a
// glyph later stands for another text, that text goes in an /ActualText span. Variable faces are
// embedded as the static instance at their coordinates.
//
// Refused: files HarfBuzz cannot read, CFF2 outlines, faces without outlines and faces the subsetter
// fails on. Embedding rights are the caller's decision, and so is embedding a face whole.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv::pdf {

// The font program to embed: a face of a font file, at a location of its variation axes.
struct FontProgram {
  std::span<const std::uint8_t> bytes;
  // Keeps `bytes` alive until the document is finished or destroyed (the font file is not copied).
  std::shared_ptr<const void> owner;
  std::uint32_t index = 0;  // the face in a collection
  struct Coord {
    std::uint32_t tag = 0;  // axis tag, four bytes big-endian ("wght")
    float value = 0;
  };
  std::vector<Coord> coords = {};
  // The face may not be subset (its licence forbids it): every glyph is embedded, and a face that is
  // alone in its file and not instanced as the file as it is, under its own name without a subset tag.
  bool whole = false;
};

// A font the document took, as drawing operations name it.
struct EmbeddedFont {
  std::uint32_t id = 0;       // the document's own number for it
  double units_per_em = 1000;
};

// One glyph of a run: its id, the pen advance after it (in ems: 1 is the font size) and the bytes
// of the run's text it stands for. Glyphs that share one range (a cluster drawn with several glyphs)
// extract that text once.
struct Glyph {
  std::uint32_t id = 0;
  float advance = 0;
  std::size_t text_start = 0;
  std::size_t text_end = 0;
  // The glyph's horizontal scale within its run (a tatweel stretched over a kashida, drawn with the
  // letter it lengthens); 1 for every other glyph.
  float scale = 1;
  // How far the glyph's baseline is raised above its run's, in points of the run's unscaled text
  // space (a mark the font sets above or below its base, a letter of a cursive join): drawn within
  // the run under a text rise, so that a cluster's glyphs stay in one run and its text is given once.
  float rise = 0;
};

}  // namespace qv::pdf

#pragma once
// The page-content exporter of one PDF export: it turns the items of a spread into drawing operations
// of the PDF writer. The driver (pdf/export.hpp) makes one per export, opens a page surface for each
// sheet with the page transform and the bleed clip pushed, sets `cull` and calls spread().
//
// Everything handed to the writer is in spread coordinates (points, y down); the driver's transform
// maps them to the page. Drawing never fails: a part whose colour, path or content cannot be made is
// left out, and only the cases named below add a warning. Every push on the surface is popped in
// reverse order before the call that made it returns.
//
// Drawing recurses through groups, frames holding groups and anchored objects (an anchored frame may
// even show its own story): past limits::MAX_NESTING levels nothing more is drawn.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "color/color.hpp"
#include "compose/composed.hpp"  // the glyph list kept for a frame's lines
#include "doc/ids.hpp"
#include "geom/affine.hpp"
#include "geom/bezpath.hpp"
#include "geom/rect.hpp"
#include "pdf/export.hpp"
#include "pdf/font.hpp"
#include "pdf/image.hpp"
#include "pdf/paint.hpp"
#include "pdf/path.hpp"
#include "pdf/structure.hpp"

namespace qv {
enum class Arrowhead : std::uint8_t;
struct Document;
struct Page;
struct Spread;
struct Item;
struct Graphic;
struct Asset;
namespace compose {
struct ComposedStory;
using ComposedRef = std::shared_ptr<const ComposedStory>;
struct FrameText;
struct PlacedGlyph;
}  // namespace compose
namespace shape {
struct RunStyle;
}
namespace fonts {
class FontFace;
}
}  // namespace qv

namespace qv::pdf {

class Surface;
class Document;

namespace text {
// A rule drawn with a line of text: its colour (swatch name), tint and rectangle.
struct Rule {
  std::string color;
  float tint = 1;
  qv::Rect rect;
};
// The underline rectangles of a frame's glyphs (`underline`), or their strikethrough rectangles: one
// per glyph whose run has the rule on, merged with the one before when both have the same offset,
// weight, tint and colour, their tops agree and they meet (within half a point).
std::vector<Rule> text_rules(const compose::ComposedStory& story, const compose::FrameText& frame, bool underline);
}  // namespace text

// The version of the file written, against which placed PDFs are checked.
enum class PdfVersion : std::uint8_t { Pdf14, Pdf15, Pdf16, Pdf17, Pdf20 };
// "PDF 1.4" ... "PDF 2.0".
std::string_view version_name(PdfVersion v);

// What the writer embeds once per export and the exporter shares between pages. They come with
// placed graphics and text; until then nothing makes them.
struct EmbeddedFont;
struct SvgTree;
struct PlacedPdf;

// One entry of the structure tree, recorded in drawing order: a story whose paragraphs are expanded
// when the file is finished, or a finished element.
struct TagEntry {
  std::optional<StoryId> story;
  std::optional<StructElement> element;  // a Figure with its content, when no story
};

// A document colour as an 8-bit device colour: grey as its luminance (a document grey is ink), RGB,
// and CMYK, or its RGB under the active colour settings when `to_rgb` is set (PDF/A).
DeviceColor regular(const qv::Color& color, bool to_rgb);
// A device colour as a colour to paint with.
Color paint_color(const DeviceColor& color);
// 0..1 as 0..255, rounded half away from zero (not a number gives 0).
std::uint8_t to_u8(double v);
// A curve path as a writer path: nothing when it has no drawing element or a point is not finite.
std::optional<Path> to_path(const BezPath& path);
// Double-precision transforms and rectangles as the writer takes them.
Transform to_transform(const Affine& m);

// A picture embedded losslessly: decoded to 8-bit RGBA and written as grey or RGB samples, with a soft
// mask when some pixel is not opaque; with `tag_icc` (PDF/X-4) RGB samples carry rgb_icc's profile.
// Nothing when the file does not decode.
std::shared_ptr<const EmbeddedImage> lossless(Document& writer, std::span<const std::uint8_t> file, bool interpolate,
                                              bool tag_icc = false);
// The ICC profile a picture file carries (images/icc.hpp), or nothing.
std::optional<std::vector<std::uint8_t>> embedded_icc(std::span<const std::uint8_t> file);
// The profile an RGB picture of the file is tagged with: its own when Little CMS opens it as an RGB
// profile, else the stored sRGB profile.
std::vector<std::uint8_t> rgb_icc(std::span<const std::uint8_t> file);
// Whether the file decodes to colour (not greyscale) pixels and carries no profile of its own.
bool untagged_rgb(std::span<const std::uint8_t> file);
// A CMYK TIFF embedded with its inks as they are (and its alpha); nothing when its inks cannot be read
// (pdf/images: planar, premultiplied, other inks, too large) or their counts do not match the size.
std::shared_ptr<const EmbeddedImage> cmyk_tiff(Document& writer, std::span<const std::uint8_t> file, bool interpolate);

class Exporter {
 public:
  Exporter(const qv::Document& doc, compose::cache::Cache& cache, const PdfOptions& options, PdfVersion version);

  // Every exported item of document spread `index`, whose first page is document page `first_page`
  // (what parent-page text is composed for), layers back to front, each page's parent-page items
  // before the spread's own.
  void spread(Surface& surface, std::size_t index, std::uint64_t first_page);
  // Asks the cache now for the compositions of the text frames spread() would draw (of groups'
  // members too), as it would while drawing: a copy made after draws them ahead.
  void ask_compositions(std::size_t index, std::uint64_t first_page);
  // An item of a spread (or, with `parent_item`, of the parent page shown on it) as tagged content:
  // a page artifact, a plain artifact, a figure or story text (`options.tagged` on; otherwise item()).
  void marked_item(Surface& surface, const Item& item, const Affine& transform, std::optional<std::uint64_t> page,
                   bool parent_item);
  // One item under `transform` (its container to spread coordinates), through the luminosity mask of
  // its gradient feather when it has one. `page` is the document page a parent-page item is drawn on
  // (and everything nested in it), so page-dependent text resolves for that page.
  void item(Surface& surface, const Item& item, const Affine& transform, std::optional<std::uint64_t> page);
  // The same without the gradient feather.
  void item_inner(Surface& surface, const Item& item, const Affine& transform, std::optional<std::uint64_t> page);

  // Adds a warning unless the same text is already listed.
  void warn(std::string_view text);
  // Adds the warnings naming what the faces had no glyph for (`missing_glyphs`, `missing_outlined`),
  // one per face; the driver calls it once every sheet is drawn.
  void warn_missing_glyphs();
  // Fails, with a writer error naming every one, when a placed PDF is newer than the file written.
  std::expected<void, PdfError> check_placed_versions() const;

  // ---- Colours and fills ----

  // The writer colour of swatch `name` at `tint`: process colours, spot separations (through the
  // document's ink aliases), the registration colour on all plates, paper; none for "[None]",
  // gradients, missing names and broken tint chains.
  std::optional<Color> swatch_color(std::string_view name, float tint);
  // The paint of the item's fill: a solid colour or, for a gradient swatch, a linear or radial
  // shading laid over `box` (the bounding box of the item's path, in its own coordinates).
  std::optional<Paint> fill_paint(const Item& item, const qv::Rect& box);
  // A rectangle filled with a solid colour; a degenerate rectangle draws nothing.
  void fill_rect(Surface& surface, const qv::Rect& rect, const Color& color);

  // ---- Strokes, graphics, text ----

  // The item's stroke along `path` (its outline with corners, as curves and as a writer path).
  void stroke(Surface& surface, const Item& item, const BezPath& curves, const Path& path);
  // The writer path of an arrowhead of `kind` for a stroke of `weight`, in the head's own frame
  // (arrow::head), made once per export and placed as a shape.
  const std::optional<PlacedShape>& arrow_head(Arrowhead kind, double weight);
  // A placed graphic in the item's coordinates (the frame's clip already pushed); `hidden` names the
  // layers of a placed PDF that stay hidden (Item::pdf_hidden_layers).
  void graphic(Surface& surface, const Graphic& graphic, const std::vector<std::string>* hidden = nullptr);
  // The raster image of an asset, prepared once per file: from the caches, else made and remembered
  // (with its failure warned about); none when it cannot be embedded.
  std::shared_ptr<const EmbeddedImage> raster_image(const Asset& asset);
  // The composed text of one frame, in the frame's text coordinates: backgrounds and tables,
  // underlines, glyph runs, strikethroughs, then placed notes.
  void frame_text(Surface& surface, const compose::ComposedStory& story, const compose::FrameText& frame,
                  std::string_view story_text);
  // One glyph run of a line (one face, style and scale): inside a tagged story the marked content of
  // its paragraph, otherwise run().
  // `line_start` is the line's first byte in the story.
  void tagged_run(Surface& surface, const std::vector<shape::RunStyle>& styles,
                  std::span<const compose::PlacedGlyph> glyphs, double baseline, std::string_view story_text,
                  std::size_t line_start, bool told = false);
  // A line's glyph runs drawn straight from its packed list, as frame_text draws them from the glyphs
  // unpacked, with no list of whole glyphs made: one pass over the packed glyphs finds each run and
  // gives its glyphs their text, and drawing the run reads those. False, and nothing drawn, for a line holding
  // a filler, whose glyphs are moved about before they are drawn (place_fillers).
  bool packed_line(Surface& surface, const std::vector<shape::RunStyle>& styles, const compose::Line& line,
                   std::string_view line_text);
  // run() for the `count` glyphs from `from` on, none of them a filler and the first of an id other
  // than 0, whose glyphs and text are the first `count` of run_glyphs_ and run_text_.
  void packed_run(Surface& surface, const std::vector<shape::RunStyle>& styles, compose::GlyphList::Reader from,
                  std::size_t count, double baseline, std::string_view story_text);
  // How a run is drawn, from its style and first letter: its paint, its text matrix (the run's origin,
  // horizontal scale and skew) and its size in points to the em.
  struct RunSetting {
    const shape::RunStyle* style = nullptr;
    std::optional<Color> fill;
    std::optional<Color> stroke_color;
    Transform transform;
    double x = 0, y = 0;  // the origin, as the layout gave it
    double size = 0;
  };
  // The setting of a run that starts at `head_x` and takes its style and scale from `first`; none when
  // the run draws nothing (a style it does not name, no face, neither fill nor stroke).
  std::optional<RunSetting> run_setting(const std::vector<shape::RunStyle>& styles, double head_x,
                                        const compose::PlacedGlyph& first, double baseline);
  // The character each glyph of `face` is mapped from (the lowest of several), made once per face.
  const std::map<std::uint32_t, char32_t>& chars_of(const fonts::FontFace& face);
  // A run's glyphs, with the text built for them (run_text_), drawn with its embedded font.
  void draw_run(Surface& surface, const RunSetting& set, const EmbeddedFont& embedded, std::span<const Glyph> glyphs);
  // What tagged_run reads of a run's glyphs to mark it.
  struct RunEnds {
    double first_x = 0;
    double last_x = 0;
    double last_advance = 0;
    std::uint64_t first_offset = 0;
  };
  // tagged_run around `draw`, which draws the run whose glyphs end as `ends` says.
  template <class Draw>
  void marked_run(Surface& surface, const RunEnds& ends, double baseline, std::size_t line_start, Draw&& draw);
  // The paragraph of a story byte: the line feeds before it, counted from the story's feeds found
  // once (a long story has as many runs as paragraphs).
  std::size_t paragraph_of(StoryId story, std::size_t offset);
  // The paragraph indices recorded for `story` in para_marks, in the map's order.
  std::vector<std::size_t> tag_tree(StoryId story) const;
  // One glyph run drawn with its embedded font and the story text it stands for, or as outlines
  // (glyph 0, or a face the writer cannot embed, which is warned about once per face). `story_text`
  // begins where the glyphs' line begins, as the glyphs count their bytes from there. With `told`, the
  // run's first glyphs go on with a cluster whose text the run before gave (a glyph 0, which runs
  // alone, or a mark after one): they stand for no text, which is given once.
  void run(Surface& surface, const std::vector<shape::RunStyle>& styles, std::span<const compose::PlacedGlyph> glyphs,
           double baseline, std::string_view story_text, bool told = false);
  // A run as glyph outlines under `transform` (the run's origin, horizontal scale and skew), at `size`
  // points to the em.
  void outline_run(Surface& surface, std::span<const compose::PlacedGlyph> glyphs, const Transform& transform,
                   const std::optional<Color>& fill, const std::optional<Color>& stroke, double size,
                   double stroke_weight);
  // The writer font of a face, made once per export; none when the writer cannot embed it or the
  // face's licence forbids embedding.
  std::shared_ptr<const EmbeddedFont> font(const fonts::FontFace& face);

  // ---- State of the export ----

  // The file being written, which fonts are added to; set by the driver (without it text is drawn
  // as outlines).
  pdf::Document* writer = nullptr;

  std::optional<StoryId> current_story;
  std::vector<std::string> warnings;
  // The characters drawn with a face's missing glyph, by the face's family and style, each once in
  // code order; the driver names them in one warning per face. `missing_outlined` holds those of
  // faces that could not be embedded (a face whose file can no longer be read, one whose licence
  // forbids it): drawn as outlines, they are no text in the file.
  std::map<std::string, std::vector<char32_t>> missing_glyphs;
  std::map<std::string, std::vector<char32_t>> missing_outlined;
  std::vector<std::string> newer_pdfs;  // "{asset} is {version}" per placed PDF newer than `version`
  std::vector<TagEntry> tag_entries;
  const qv::Document& doc;
  compose::cache::Cache& cache;
  PdfOptions options;
  // Caches filled on first use and never emptied during the export; a null entry records a failure,
  // so it is neither tried nor warned about twice.
  std::map<AssetId, std::shared_ptr<const EmbeddedImage>> images;
  // Prepared raster files by an XXH3-128 hash of their bytes; a hit is confirmed by the bytes.
  struct PreparedImage {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::shared_ptr<const EmbeddedImage> image;
    std::optional<std::string> note;
  };
  std::multimap<std::string, PreparedImage> image_data;
  // Placed SVG drawings and PDF files, parsed once per asset (a null entry: unreadable or refused).
  std::map<AssetId, std::shared_ptr<SvgTree>> svgs;
  std::map<AssetId, std::shared_ptr<PlacedPdf>> pdfs;
  std::map<std::uint32_t, std::shared_ptr<const EmbeddedFont>> fonts;
  std::map<std::uint32_t, std::shared_ptr<const std::map<std::uint32_t, char32_t>>> glyph_chars;
  std::map<StoryId, std::vector<std::uint32_t>> story_tags;
  std::map<std::pair<StoryId, std::size_t>, std::vector<std::uint32_t>> para_marks;
  // The tables and notes drawn in a tagged story's frames, for the driver to make Table and Note
  // elements of: each with the story paragraph holding its marker and the marked content of its text
  // (a table's by cell slot; a nested table's text is its cell's). A header row repeated in a
  // table's continuation is an artifact: its text is read once.
  struct TableTag {
    std::size_t para = 0;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::uint32_t>> cells;
  };
  std::map<std::pair<StoryId, std::uint64_t>, TableTag> table_tags;  // by story and table key
  struct NoteTag {
    std::size_t para = 0;
    std::vector<std::uint32_t> marks;
  };
  // By story, then the note: a story footnote by (0, 0, 0, index), a cell's by (table + 1, row,
  // column, index), so they come in the order of their references and each cell's after the story's.
  using NoteKey = std::tuple<StoryId, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;
  std::map<NoteKey, NoteTag> note_tags;
  qv::Rect cull;  // the sheet's bleed box in spread coordinates; set by the driver per sheet
  // Drawing a sheet ahead of its turn on another thread (pdf::PageAhead, whose document is
  // `writer`): what only the export's own thread makes (a composition not asked for yet, glyph
  // outlines, placed graphics) is not made, and `missed` says the sheet is to be drawn in its turn.
  bool ahead = false;
  bool missed = false;
  bool pdfa = false;    // PDF/A-2b: CMYK is written as RGB
  bool cmyk_ok = true;  // not PDF/A-2b
  PdfVersion version = PdfVersion::Pdf17;

 private:
  // swatch_color worked out, for a name and tint given again (every glyph run of a story asks for its
  // colour, nearly always the run's before): the colour depends on nothing else that changes while
  // the document is exported.
  std::optional<Color> resolve_swatch(std::string_view name, float tint);
  struct LastSwatch {
    bool made = false;
    std::string name;
    std::uint32_t tint = 0;  // the tint's bits
    std::optional<Color> color;
  } last_swatch_;
  // The transparency levels of an item: a blend mode with an opacity or an isolated group, or an
  // opacity alone. Gives how many levels were pushed.
  std::shared_ptr<const EmbeddedImage> prepare_raster(std::span<const std::uint8_t> bytes, std::optional<std::string>* note);
  void warn_missing(const Asset& asset);
  // Placed PDF pages as forms (as pictures under PDF/A-2b), placed SVG as the form of its drawing;
  // under the graphic's transform, at `w` × `h`.
  void placed_pdf(Surface& surface, const Asset& asset, float w, float h, const std::vector<std::string>* hidden);
  void placed_svg(Surface& surface, const Asset& asset, float w, float h);
  std::shared_ptr<PlacedPdf> open_placed(const Asset& asset);
  int open_transparency(Surface& surface, const Item& item);
  void draw_group(Surface& surface, const Item& item, const Affine& m, std::optional<std::uint64_t> page);
  void draw_group_frame(Surface& surface, const Item& item, const Affine& m, std::optional<std::uint64_t> page);
  void draw_body(Surface& surface, const Item& item, const Affine& m, std::optional<std::uint64_t> page);
  void draw_text_content(Surface& surface, const Item& item, const Affine& m, std::optional<std::uint64_t> page);

  // The composition of a story for a page, asked of the cache once per export: the document does not
  // change while it is exported, and the cache checks a story's whole thread on every call, so asking
  // it once per frame made a long threaded story cost the square of its frames.
  compose::ComposedRef composition(StoryId story, std::optional<std::uint64_t> page);
  // The parent spread whose items a page shows, or none.
  const Spread* shown_parent(const qv::Page& page) const;
  // Every top-level item spread() draws on `sp`, in drawing order: the visible, printable layers back
  // to front; on each, every page's shown parent items (less those the page overrides and, of a
  // parent with several pages, those not on the page it uses) before the spread's own. `visit(item,
  // shift, page)` gets the shift that places a parent item on its page and that page's document
  // number (nothing for the spread's own items). spread() and ask_compositions() share it, so nothing
  // is composed ahead that is not drawn.
  template <typename Visit>
  void each_drawn_item(const Spread& sp, std::uint64_t first_page, Visit&& visit) const;

  // `draw` inside a plain artifact section when a tagged story's frame is drawn, with the story
  // cleared meanwhile so text drawn by it is not recorded as the story's; otherwise just `draw`.
  void artifact(Surface& surface, const std::function<void()>& draw);

  // While a tagged story's frame is drawn: its text coordinates to spread coordinates, so a run
  // outside the sheet (a frame across the spine, drawn on both pages) is no content of this sheet.
  std::optional<Affine> run_to_spread_;
  // Whether a face's missing glyph has no outline of its own, by face id, found once.
  std::map<std::uint32_t, bool> empty_notdef_;
  void note_missing(const fonts::FontFace& face, std::span<const compose::PlacedGlyph> glyphs,
                    std::string_view story_text, std::map<std::string, std::vector<char32_t>>& into);
  // While a tagged table cell's or note's text is drawn: where its runs' marked content goes.
  std::vector<std::uint32_t>* sink_ = nullptr;
  // The byte offset of each footnote marker of a story, found once.
  std::map<StoryId, std::vector<std::size_t>> note_marks_;
  // The frame's table cells and placed notes: in a tagged story's frame their text as the content of
  // its table's cells and its notes, everything else artifacts.
  void draw_tables(Surface& surface, const compose::FrameText& frame);
  void draw_notes(Surface& surface, const compose::FrameText& frame);
  // `draw` with its runs' content going to `into` (none: an artifact) and text coordinates moved by
  // `origin` from the frame's.
  void into_sink(Surface& surface, std::vector<std::uint32_t>* into, const qv::Point& origin,
                 const std::function<void()>& draw);
  // Shared with the copies that draw sheets ahead, which would each copy a long story's list anew.
  std::map<StoryId, std::shared_ptr<const std::vector<std::size_t>>> feeds_;
  // The story paragraph_of read last, with its text and line feeds: a story's runs come one after
  // another. The map's entries never move, and the document does not change during an export.
  StoryId feed_story_{};
  const std::string* feed_text_ = nullptr;
  const std::vector<std::size_t>* feed_ = nullptr;
  // The paragraph the last tagged run went to, and its entry of para_marks: a line's runs and a
  // paragraph's lines go to one. Taken only while sheets are drawn, before para_marks is read out.
  std::pair<StoryId, std::size_t> marks_key_{};
  std::vector<std::uint32_t>* marks_ = nullptr;
  // Levels of drawing recursion open now, against limits::MAX_NESTING.
  int nesting_ = 0;
  std::map<std::pair<StoryId, std::optional<std::uint64_t>>, compose::ComposedRef> compositions_;
  std::map<std::pair<Arrowhead, std::uint64_t>, std::optional<PlacedShape>> arrow_heads_;
  // Placed PDF files opened, by a hash of their bytes (detail::file_key): assets of the same file
  // share one, so its objects are copied once.
  std::multimap<std::string, std::shared_ptr<PlacedPdf>> pdf_files_;
  // A list kept from use to use for its room alone: a copy of the exporter (one drawing a sheet
  // ahead) starts with none rather than a copy of what the last use left in it.
  template <class List>
  struct Scratch {
    List list;
    Scratch() = default;
    Scratch(const Scratch&) {}
    Scratch& operator=(const Scratch&) { return *this; }
    Scratch(Scratch&&) noexcept = default;
    Scratch& operator=(Scratch&&) noexcept = default;
    ~Scratch() = default;
  };
  // What run() hands the surface for one glyph run (its text and glyphs), kept between runs so that
  // a run allocates nothing once the lists have grown to a line's length.
  Scratch<std::string> run_text_;
  Scratch<std::vector<Glyph>> run_glyphs_;
  // The list a frame's lines are unpacked into (frame_text), kept from frame to frame.
  Scratch<std::vector<compose::PlacedGlyph>> frame_glyphs_;
};

}  // namespace qv::pdf

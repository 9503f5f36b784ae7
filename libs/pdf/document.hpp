#pragma once
// The PDF writer: a document built page by page in memory and finished to the bytes of one file.
//
// The file has the shape the edits of a written PDF rely on: a classic cross-reference table and
// "trailer", every object framed as LF "N 0 obj" LF body LF "endobj" with a direct /Length, a page
// tree one level deep, an uncompressed XMP packet, and the catalog, page tree, pages, document
// information and XMP written after every stream, so that the last "N 0 obj" in the file is always
// the object itself and never bytes inside a stream. The writer never writes a page /Group,
// /PageMode, /PageLayout, /OpenAction or /AcroForm: those edits add them without looking.
//
//   Document doc(settings);
//   doc.set_metadata(meta);
//   {
//     Page page = doc.start_page({595, 842});
//     page.surface().fill_path(path, fill);
//   }  // or page.finish()
//   auto bytes = std::move(doc).finish();
//
// Operations never fail one by one: a misuse (a push left open, a pop without push, a DeviceCMYK
// colour in a PDF/A-2b file) is recorded, and finish() reports the first one as its error.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pdf/font.hpp"
#include "pdf/image.hpp"
#include "pdf/path.hpp"
#include "pdf/structure.hpp"

namespace qv::pdf {

class Surface;
namespace detail {
struct DocState;
struct PageState;
struct FontState;
struct Content;
}  // namespace detail

struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

enum class Version : std::uint8_t { Pdf16, Pdf17 };

struct Settings {
  Version version = Version::Pdf17;
  // Content streams, forms and profiles compressed with Flate (very short streams stay plain).
  bool compress = true;
  // PDF/A-2b: an output intent with `srgb_profile` and the pdfaid mark in the XMP. Finishing fails
  // when the file uses DeviceCMYK or a CMYK alternate colour, or when the profile is not an RGB ICC
  // profile.
  bool pdfa = false;
  std::vector<std::uint8_t> srgb_profile = {};
  // Tagged PDF: marked content gets its identifiers and the file its structure tree, the catalog
  // /MarkInfo<</Marked true>> and each page with structure content its /StructParents.
  bool tagged = false;
};

// A calendar date and time in UTC (proleptic Gregorian).
struct DateTime {
  int year = 1970;  // 0..9999
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  // The UTC date of a time in seconds since 1970-01-01 00:00; nothing outside the years 0 to 9999.
  static std::optional<DateTime> from_unix(std::int64_t seconds);
  bool valid() const;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Written both into the document information dictionary and the XMP packet, with the same values.
// Texts are UTF-8; characters XML cannot hold are dropped from both.
struct Metadata {
  std::string title;                 // left out when empty
  std::vector<std::string> authors = {};  // joined by ", "
  std::string creator;
  std::string producer;
  std::optional<DateTime> date = std::nullopt;  // creation and modification date
  // The document's natural language as a BCP 47 tag ("en-US"), the catalog's /Lang that assistive
  // software reads the text in; left out when empty.
  std::string lang = {};
};

struct PageSize {
  float width = 0;   // points; a size that is not finite and positive is an error (the page is 1 x 1)
  float height = 0;
  // In page coordinates (top left origin, y down); each written only when valid.
  std::optional<Rect> trim = std::nullopt;
  std::optional<Rect> bleed = std::nullopt;
};

// Where a link leads: an address handed to the viewer as it is, or a page of this file (its index in
// the order pages are started) shown with its top left corner at the top left of the window, at the
// zoom the viewer has.
struct UriTarget {
  std::string uri;
  friend bool operator==(const UriTarget&, const UriTarget&) = default;
};
struct PageTarget {
  std::uint32_t page = 0;
  friend bool operator==(const PageTarget&, const PageTarget&) = default;
};
using LinkTarget = std::variant<UriTarget, PageTarget>;

// A link annotation: `rect` in page coordinates (top left origin, y down), `alt` its alternate text
// (UTF-8; written as a text string, left out when empty).
struct Link {
  Rect rect;
  LinkTarget target;
  std::string alt;
  friend bool operator==(const Link&, const Link&) = default;
};

// One entry of the document outline. The outline is a list in reading order, each entry followed by
// its children: `level` is 0 for an entry at the top and one more than its parent's for a child, so a
// tree of any depth is a flat list that no code walks by recursion.
struct OutlineItem {
  std::string title;  // UTF-8
  std::uint32_t page = 0;
  std::uint32_t level = 0;
  friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

class Page;
class PageAhead;
class PlacedPdfFile;
struct EmbeddedForm;
struct FormOptions;

class Document {
 public:
  explicit Document(Settings settings = {});
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  void set_metadata(Metadata metadata);

  // Takes a font program to draw glyphs with, or refuses it (pdf/font.hpp says what is refused). A
  // refusal records no error: the caller draws that text another way. Each call gives a font of its
  // own, so a caller adds each face once.
  std::expected<EmbeddedFont, Error> add_font(const FontProgram& program);

  // Takes a picture to draw (pdf/image.hpp): written at once, or the one already written when an
  // identical picture was added before. Refused, recording no error, when the samples do not match the
  // size, for a JPEG file the writer cannot pass through, or for CMYK in a PDF/A-2b file.
  std::expected<EmbeddedImage, Error> add_image(const ImagePixels& pixels);
  std::expected<EmbeddedImage, Error> add_jpeg(const JpegFile& file);

  // Takes page `index` (from 0) of a placed PDF as a form (pdf/placed.hpp), copied into the file
  // at once, or the form made before for the same page and options. Refused, recording no error, when
  // the page does not exist or cannot be read (a damaged object, content past kMaxPlacedContent), and
  // for a file already placed into another document.
  std::expected<EmbeddedForm, Error> add_pdf_page(PlacedPdfFile& file, std::uint64_t index, const FormOptions& options);
  // An ICCBased colour space stream of the profile's bytes with `components` components, written the
  // first time these bytes and count are asked for; its object number.
  std::uint32_t add_icc_profile(std::span<const std::uint8_t> profile, int components);

  // A number that changes whenever drawing changes what later drawing depends on (a font taken,
  // a glyph first drawn or given its first text): a PageAhead made before it changed is refused
  // where its own drawing changed a font too.
  std::uint64_t drawing_state() const;

  // How many threads draw this document's pages at once (1 unless said): page content streams are
  // deflated on threads of their own only on the cores those leave. Said before the first page ends.
  void set_drawing_threads(std::size_t threads);

  // Starts a page; pages come in the order they are started. The Page must be finished (or
  // destroyed) before the document is finished, and must not outlive it.
  Page start_page(const PageSize& size);

  // The children of the structure tree's Document element (tagged documents only). Each section is
  // named by the first element that names it; a section no element names stays without a parent.
  void set_structure(std::vector<StructElement> children);

  // The document outline, every entry open. An empty list still writes an outline, with no entries;
  // without a call the file has none. A level more than one below the entry before it (or a first
  // entry not at level 0) and a page the file does not have are errors.
  void set_outline(std::vector<OutlineItem> items);

  // The bytes of the file, or the first error recorded. A page still open is an error.
  std::expected<std::vector<std::uint8_t>, Error> finish() &&;

 private:
  friend class Page;
  friend class PageAhead;
  std::shared_ptr<detail::DocState> state_;
};

class Page {
 public:
  ~Page();
  Page(Page&&) noexcept;
  Page& operator=(Page&&) noexcept;

  // The drawing surface, top-left origin, y down.
  Surface& surface();
  // Adds a link annotation, after those added before. A rectangle that is not finite or not valid
  // adds nothing; a page target the finished file does not have is an error. In a tagged document it
  // gives the annotation's identity, for a Link element of the structure tree to name (an annotation
  // no element names stays outside the tree).
  std::optional<AnnotId> add_link(Link link);
  // Closes the content (pushes left open are closed and recorded as an error) and compresses it.
  void finish();
  // Takes what `ahead` drew, finished, as this page's content (nothing drawn on this page's own
  // surface is kept; links are added as ever), with the fonts' drawing state it left, exactly as
  // drawing it here would have made them: when it made the same size of page for this page's place, drawing it numbered no
  // object and recorded no error, and no font it knew has changed both since it was made and by its
  // drawing (a page that drew only glyphs its fonts already had draws them as it would now).
  // Otherwise false, with nothing changed: the page is drawn here.
  bool take(PageAhead& ahead);

 private:
  friend class Document;
  explicit Page(std::unique_ptr<detail::PageState> state);
  std::unique_ptr<detail::PageState> state_;
};

// A page drawn ahead of its turn, on another thread, for a document whose pages are drawn in order
// (the PDF export draws several sheets at once this way), then taken by the page in its place
// (Page::take), so the file is the same however many pages were drawn ahead. Its document knows the
// fonts of the one it was made from as they were then, and adds nothing to that: drawing what would
// add to the file (a font, a picture, a shared object or form) spoils the page, and so does an error.
class PageAhead {
 public:
  // For the page that `doc`'s page `index` (from 0) will be; made on the thread drawing `doc`, while
  // it draws nothing. `doc` must outlive it.
  PageAhead(Document& doc, const PageSize& size, std::uint32_t index);
  ~PageAhead();
  PageAhead(PageAhead&&) noexcept;
  PageAhead& operator=(PageAhead&&) noexcept;

  // The document to draw with: what drawing takes fonts and pictures from. Use it and the surface
  // on one thread at a time.
  Document& document();
  Surface& surface();
  // Ends the drawing; on the thread that drew.
  void finish();
  // Whether what was drawn so far could not be taken.
  bool spoiled() const;

 private:
  friend class Page;
  std::unique_ptr<Document> doc_;
  std::unique_ptr<detail::PageState> page_;
  std::uint32_t index_ = 0;
  float width_ = 1, height_ = 1;
  std::optional<Rect> trim_, bleed_;
  // The known fonts as they were when this was made, copied for drawing when the drawing begins.
  std::vector<std::shared_ptr<const detail::FontState>> fonts_;
  bool ready_ = false;
  std::unique_ptr<detail::Content> content_;
  void ready();
};

}  // namespace qv::pdf

/*
 * Builds the export's strings in memory and gives back archive bytes or HTML text. For the
 * reflowable package body_html runs first, because the contents list, manifest and media members
 * are drawn from its result; the fixed-layout package is built from pages the caller rendered and
 * takes just the fallback title from the document. Both packages share the metadata, markup and
 * archive helpers. The HTML page reuses body_html but puts media inline as data URLs, so it has no
 * archive step and no error result.
 */
#include "epub/export.hpp"

#include <cmath>
#include <initializer_list>
#include <span>

#include "base/base64.hpp"
#include "base/deflate.hpp"
#include "base/zip.hpp"
#include "doc/document.hpp"
#include "epub/body.hpp"
#include "epub/reading_order.hpp"
#include "epub/story_html.hpp"
#include "epub/stylesheet.hpp"

namespace qv::epub {
namespace {

constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kXhtmlNs = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNs = "http://www.idpf.org/2007/ops";
constexpr std::string_view kOpfNs = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kRenditionVocab = "http://www.idpf.org/vocab/rendition/#";
// The full-path must equal the name under which both exporters add the package document. Paths
// inside that document are relative to OEBPS/, so the href style.css means the member
// OEBPS/style.css.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
    "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";

// `pattern` with each "{}" replaced by the next of `args`, in order.
std::string package_fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 64);
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Just the adjacent pair is a placeholder, so CSS such as body{margin:0} passes through
    // unchanged. Inserted arguments are not scanned again: page text holding {} cannot swallow a
    // later argument. Once the arguments run out, further pairs are copied as they stand.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// For element content. The result must not go through again, since a second pass would escape the
// ampersands of the first.
std::string package_esc(std::string_view text) { return escape_markup(text, false, false); }
std::string package_esc_attr(std::string_view text) { return escape_markup(text, true, false); }

// Title, identifier and language, as both packages write them.
struct PackageNames {
  // title and identifier are raw and must be escaped where they are written. author_element is
  // finished markup, empty without an author, so it is appended as it is.
  std::string title, identifier, language, author_element;
};

PackageNames package_names(const Document& doc, const EpubOptions& options) {
  PackageNames n;
  n.title = options.title.value_or(doc.title);
  // The title "My Book 2" gives urn:quorvel:my-book-2; a title with no ASCII letter or digit gives
  // urn:quorvel:basic. A derived identifier changes with its title.
  n.identifier = options.identifier.value_or("urn:quorvel:" + slug(n.title));
  // language_tag lets through just ASCII letters, digits and hyphens, which is why the language
  // goes into markup unescaped from here on.
  n.language = std::string(language_tag(options.language));
  if (options.author) n.author_element = "<dc:creator>" + package_esc(*options.author) + "</dc:creator>";
  return n;
}

// `<html` with the namespaces and languages of a package's XHTML documents.
std::string html_start(std::string_view language, bool ops, bool lang) {
  std::string s = package_fill("<html xmlns=\"{}\"", {kXhtmlNs});
  // A document using epub:type must declare this prefix, or it is not namespace-well-formed XML;
  // the fixed-layout page documents use none and pass false.
  if (ops) s += package_fill(" xmlns:epub=\"{}\"", {kOpsNs});
  s += package_fill(" xml:lang=\"{}\"", {language});
  if (lang) s += package_fill(" lang=\"{}\"", {language});
  s += ">\n";
  return s;
}

// Leaves the metadata element open: the caller adds its own entries, closes it and writes manifest
// and spine. The unique-identifier attribute has to name the id of the dc:identifier element, here
// bookid.
std::string package_start(const PackageNames& n, bool fixed) {
  std::string s(kXmlDecl);
  s += package_fill("<package xmlns=\"{}\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"{}\"",
              {kOpfNs, n.language});
  if (fixed) s += package_fill(" prefix=\"rendition: {}\"", {kRenditionVocab});
  s += ">\n";
  s += package_fill("<metadata xmlns:dc=\"{}\">\n", {kDcNs});
  s += "<dc:identifier id=\"bookid\">" + package_esc(n.identifier) + "</dc:identifier>\n";
  s += "<dc:title>" + package_esc(n.title) + "</dc:title>\n";
  s += "<dc:language>" + n.language + "</dc:language>" + n.author_element + "\n";
  s += "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta>\n";
  return s;
}

// The archive's members in order, deflated at the packages' level; every failure is the writer's own
// message.
class PackageZip {
 public:
  std::expected<void, std::string> add(std::string_view name, std::span<const std::uint8_t> bytes, zip::Method m) {
    if (auto r = writer_.add(name, bytes, m, flate::kPackage); !r) return std::unexpected(r.error().message);
    return {};
  }
  std::expected<void, std::string> add(std::string_view name, std::string_view text, zip::Method m) {
    if (auto r = writer_.add(name, text, m, flate::kPackage); !r) return std::unexpected(r.error().message);
    return {};
  }
  std::expected<std::vector<std::uint8_t>, std::string> finish() && {
    auto r = std::move(writer_).finish();
    if (!r) return std::unexpected(r.error().message);
    return std::move(*r);
  }
  void reserve(std::size_t bytes) { writer_.reserve(bytes); }

 private:
  zip::Writer writer_;
};

// Returns from the enclosing function at the first failure, so that function must return a
// std::expected with a string error. The do-while makes the expansion one statement, which lets it
// be the body of an unbraced for.
#define QV_EPUB_TRY(expr)                                   \
  do {                                                      \
    if (auto qv_epub_r = (expr); !qv_epub_r)                \
      return std::unexpected(std::move(qv_epub_r.error())); \
  } while (false)

// A page side in whole pixels within [lo, 4294967295]; NaN gives lo.
std::uint64_t fixed_pixels(double v, std::uint64_t lo) {
  // The range checks precede the cast because converting a double outside the integer's range is
  // undefined. The fraction is dropped: 595.28 gives 595, while 0.4 with lo 1 gives 1.
  if (std::isnan(v) || v < static_cast<double>(lo)) return lo;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

// The warnings vector is overwritten, not added to, and is filled before the archive is written,
// so it is set even when a ZIP error is returned.
std::expected<std::vector<std::uint8_t>, std::string> export_epub(const Document& doc, const EpubOptions& options,
                                                                  std::vector<std::string>* warnings) {
  const PackageNames n = package_names(doc, options);
  const bool cover = options.cover.has_value();
  const std::string title = package_esc(n.title);

  std::string head(kXmlDecl);
  head += "<!DOCTYPE html>\n";
  head += html_start(n.language, true, true);
  head += "<head><meta charset=\"utf-8\"/><title>" + title +
          "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/></head>\n";
  head += "<body>\n";
  // The media path itself is the reference in the text, so it has to match both the manifest href
  // and the member name after OEBPS/ below. head is moved from here and must not be read
  // afterwards.
  BodyParts body = body_html(
      doc, [](std::string_view path, std::string_view, std::span<const std::uint8_t>) { return std::string(path); },
      std::move(head));
  if (warnings) *warnings = std::move(body.warnings);
  std::string& content = body.body;
  content += "</body>\n</html>\n";

  std::string nav(kXmlDecl);
  nav += "<!DOCTYPE html>\n";
  nav += html_start(n.language, true, false);
  nav += "<head><meta charset=\"utf-8\"/><title>" + title + "</title></head>\n";
  nav += "<body><nav epub:type=\"toc\" id=\"toc\"><h1>Contents</h1><ol>";
  for (const TocEntry& e : body.toc)
    nav += "<li><a href=\"content.xhtml#" + package_esc_attr(e.id) + "\">" + package_esc(e.title) + "</a></li>";
  // A navigation list needs at least one entry to be valid, so a book without any gets a link to
  // the whole text.
  if (body.toc.empty()) nav += "<li><a href=\"content.xhtml\">" + title + "</a></li>";
  nav += "</ol></nav></body>\n</html>\n";

  std::string opf = package_start(n, false);
  opf += "<meta name=\"generator\" content=\"Vantrel Design\"/>\n</metadata>\n<manifest>\n";
  opf += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
  opf += "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
  opf += "<item id=\"content\" href=\"content.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  std::size_t k = 0;
  // The temporary strings behind the views live until the end of the full expression, long enough
  // for package_fill to copy them.
  for (const auto& [path, file] : body.media)
    opf += package_fill("<item id=\"img{}\" href=\"{}\" media-type=\"{}\"/>\n", {std::to_string(k++), package_esc_attr(path), package_esc_attr(file.mime)});
  if (cover) {
    opf += "<item id=\"cover-img\" href=\"images/cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>\n";
    opf += "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  }
  opf += "</manifest>\n<spine>\n";
  if (cover) opf += "<itemref idref=\"cover\"/>\n";
  opf += "<itemref idref=\"content\"/>\n</spine>\n</package>\n";

  // An estimate of the archive's size: stored media count in full, the deflated text at half.
  // bytes is dereferenced unchecked here and at the add below, so a media entry has to carry its
  // data.
  std::size_t media_bytes = 0;
  for (const auto& [path, file] : body.media) media_bytes += file.bytes->size() + path.size() + 128;
  PackageZip z;
  z.reserve(media_bytes + content.size() / 2 + (cover ? options.cover->size() : 0) + 4096);
  // The EPUB container format requires this member first and uncompressed, so that a reader can
  // recognise the file by its opening bytes. Nothing may be added before it.
  QV_EPUB_TRY(z.add("mimetype", std::string_view("application/epub+zip"), zip::Method::stored));
  QV_EPUB_TRY(z.add("META-INF/container.xml", kContainer, zip::Method::deflated));
  QV_EPUB_TRY(z.add("OEBPS/content.opf", opf, zip::Method::deflated));
  QV_EPUB_TRY(z.add("OEBPS/nav.xhtml", nav, zip::Method::deflated));
  QV_EPUB_TRY(z.add("OEBPS/style.css", stylesheet(doc), zip::Method::deflated));
  QV_EPUB_TRY(z.add("OEBPS/content.xhtml", content, zip::Method::deflated));
  for (const auto& [path, file] : body.media) QV_EPUB_TRY(z.add("OEBPS/" + path, *file.bytes, zip::Method::stored));
  if (cover) {
    QV_EPUB_TRY(z.add("OEBPS/images/cover.png", *options.cover, zip::Method::stored));
    std::string page(kXmlDecl);
    page += "<!DOCTYPE html>\n";
    page += html_start(n.language, true, false);
    page += "<head><meta charset=\"utf-8\"/><title>" + title +
            "</title><style>body{margin:0;text-align:center} img{max-width:100%;max-height:100vh}</style></head>\n";
    // Starts again from the raw n.title, because title is already escaped and would be escaped
    // twice.
    page += "<body epub:type=\"cover\"><img src=\"images/cover.png\" alt=\"" + package_esc_attr(n.title) + "\"/></body>\n";
    page += "</html>\n";
    QV_EPUB_TRY(z.add("OEBPS/cover.xhtml", page, zip::Method::deflated));
  }
  return std::move(z).finish();
}

// One pass over the pages builds their documents, manifest items, spine and contents entries
// together, which keeps the four in step; the archive is written after it.
std::expected<std::vector<std::uint8_t>, std::string> export_fixed_epub(const Document& doc,
                                                                        const std::vector<FixedPage>& pages,
                                                                        const EpubOptions& options) {
  const PackageNames n = package_names(doc, options);
  const std::string title = package_esc(n.title);
  std::string items = "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
  std::string spine, entries;
  std::vector<std::string> documents;
  documents.reserve(pages.size());
  std::size_t png_bytes = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const FixedPage& pg = pages[i];
    // Names count from 1 and are formed again in the archive loop below. The two must agree, or
    // the manifest points at absent members: pages[0] is page1.xhtml with the picture
    // pages/p1.png.
    const std::size_t no = i + 1;
    const std::string num = std::to_string(no);
    const std::uint64_t w = fixed_pixels(pg.width, 1), h = fixed_pixels(pg.height, 1);
    // Escaping has to come before line feeds are replaced, or the inserted break elements would be
    // escaped too.
    const std::string escaped = escape_markup(pg.text, false, true);
    std::string layer;
    layer.reserve(escaped.size());
    for (const char c : escaped) {
      if (c == '\n') layer += "<br/>";
      else layer += c;
    }
    std::string d(kXmlDecl);
    d += "<!DOCTYPE html>\n";
    d += html_start(n.language, false, true);
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    d += package_fill("<head><meta charset=\"utf-8\"/><meta name=\"viewport\" content=\"width={}, height={}\"/>"
              "<title>{} \u2014 {}</title>\n",
              {ws, hs, title, num});
    // The five placeholders take width, height, width, height, width in turn. The picture is
    // stretched to the page box whatever its own pixel size.
    d += package_fill("<style>body{margin:0;width:{}px;height:{}px;position:relative} "
              "img{position:absolute;left:0;top:0;width:{}px;height:{}px} "
              ".t{position:absolute;left:0;top:0;width:{}px;color:transparent;font-size:1px;overflow:hidden}",
              {ws, hs, ws, hs, ws});
    // Links lie over the picture where their text is drawn, as invisible as the text layer.
    if (!pg.links.empty()) d += " .l{position:absolute;display:block;color:transparent;font-size:1px;overflow:hidden}";
    d += "</style></head>\n";
    std::string links;
    for (const FixedLink& l : pg.links) {
      // Positions drop their fraction, while sizes are rounded up before the call: left 5.7 and
      // width 10.2 become 5px and 11px. Negative values become 0.
      const auto px = [](double v) { return std::to_string(fixed_pixels(v, 0)); };
      links += "<a class=\"l\" href=\"" + package_esc_attr(l.href) + "\" style=\"left:" + px(l.left) + "px;top:" +
               px(l.top) + "px;width:" + px(std::ceil(l.width)) + "px;height:" + px(std::ceil(l.height)) + "px\">" +
               package_esc(l.text) + "</a>";
    }
    // The order matters: later positioned elements lie over earlier ones, which puts the links on
    // top, where they can be clicked, then the text, then the picture.
    d += package_fill("<body><img src=\"pages/p{}.png\" alt=\"\"/><div class=\"t\">{}</div>{}</body>\n",
                      {num, layer, links});
    d += "</html>\n";
    documents.push_back(std::move(d));
    items += package_fill("<item id=\"page{}\" href=\"page{}.xhtml\" media-type=\"application/xhtml+xml\"/>\n", {num, num});
    // A package may mark one image as its cover, so page 1 alone gets the property.
    items += package_fill("<item id=\"pimg{}\" href=\"pages/p{}.png\" media-type=\"image/png\"{}/>\n",
                  {num, num, no == 1 ? " properties=\"cover-image\"" : ""});
    spine += package_fill("<itemref idref=\"page{}\"/>\n", {num});
    entries += package_fill("<li><a href=\"page{}.xhtml\">{}</a></li>", {num, num});
    png_bytes += pg.png.size() + 128;
  }
  // front() on an empty vector is undefined, hence the fallback pair. The first page's size stands
  // for the whole package, even when later pages differ.
  const std::uint64_t rw = pages.empty() ? 612 : fixed_pixels(pages.front().width, 0);
  const std::uint64_t rh = pages.empty() ? 792 : fixed_pixels(pages.front().height, 0);

  // EPUB 3 wants a table of contents in every navigation document: the pages again, before the page
  // list.
  std::string nav(kXmlDecl);
  nav += "<!DOCTYPE html>\n";
  nav += html_start(n.language, true, false);
  nav += "<head><meta charset=\"utf-8\"/><title>" + title + "</title></head>\n";
  nav += "<body><nav epub:type=\"toc\" id=\"contents\"><h1>Contents</h1><ol>" + entries + "</ol></nav>";
  nav += "<nav epub:type=\"page-list\" id=\"toc\"><h1>Pages</h1><ol>" + entries + "</ol></nav></body>\n";
  nav += "</html>\n";

  std::string opf = package_start(n, true);
  opf += "<meta property=\"rendition:layout\">pre-paginated</meta>\n";
  opf += "<meta property=\"rendition:spread\">auto</meta>\n";
  opf += package_fill("<meta name=\"original-resolution\" content=\"{}x{}\"/>\n", {std::to_string(rw), std::to_string(rh)});
  opf += "<meta name=\"generator\" content=\"Vantrel Design\"/>\n</metadata>\n<manifest>\n";
  opf += items;
  opf += "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n";

  PackageZip z;
  z.reserve(png_bytes + 4096 * (pages.size() + 1));
  QV_EPUB_TRY(z.add("mimetype", std::string_view("application/epub+zip"), zip::Method::stored));
  QV_EPUB_TRY(z.add("META-INF/container.xml", kContainer, zip::Method::deflated));
  QV_EPUB_TRY(z.add("OEBPS/content.opf", opf, zip::Method::deflated));
  QV_EPUB_TRY(z.add("OEBPS/nav.xhtml", nav, zip::Method::deflated));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QV_EPUB_TRY(z.add("OEBPS/page" + std::to_string(i + 1) + ".xhtml", documents[i], zip::Method::deflated));
    QV_EPUB_TRY(z.add("OEBPS/pages/p" + std::to_string(i + 1) + ".png", pages[i].png, zip::Method::stored));
  }
  return std::move(z).finish();
}

std::string export_html(const Document& doc, const HtmlOptions& options, std::vector<std::string>* warnings) {
  const std::string title = package_esc(options.title.value_or(doc.title));
  // A missing language gives en, a malformed one und. The view points into options or at a
  // constant, so it stays valid for the whole call.
  const std::string_view language = language_tag(options.language ? std::string_view(*options.language) : "en");
  std::string head = "<!DOCTYPE html>\n";
  head += package_fill("<html lang=\"{}\">\n", {language});
  head += "<head>\n<meta charset=\"utf-8\">\n";
  head += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  head += "<meta name=\"generator\" content=\"Vantrel Design\">\n";
  head += "<title>" + title + "</title>\n";
  head += "<style>\n";
  // These defaults precede the document's style sheet, so a rule of equal specificity there
  // overrides them.
  head += "body { max-width: 40em; margin: 2em auto; padding: 0 1em; }\n";
  head += "figure { margin: 1em 0; } figure img { max-width: 100%; height: auto; }\n";
  head += stylesheet(doc);
  head += "</style>\n</head>\n<body>\n";
  // The callback turns a media file into a data URL such as data:image/png;base64, followed by its
  // encoded bytes. Base64 writes 3 bytes as 4 characters, so inline media take about a third more
  // room than the files.
  BodyParts body = body_html(
      doc,
      [](std::string_view, std::string_view mime, std::span<const std::uint8_t> bytes) {
        std::string url = "data:";
        url += mime;
        url += ";base64,";
        url += base64::encode(bytes);
        return url;
      },
      std::move(head), true, options.anchor_pages ? &*options.anchor_pages : nullptr);
  if (warnings) *warnings = std::move(body.warnings);
  std::string& out = body.body;
  out += "</body>\n</html>\n";
  // out refers to a member of body, so a plain return would copy the whole page; the move hands
  // its buffer over.
  return std::move(out);
}

#undef QV_EPUB_TRY

}  // namespace qv::epub

#pragma once
// The three exports: a reflowable EPUB 3 package, a fixed-layout EPUB 3 package of pre-rendered
// pages, and one self-contained HTML page. Each takes the document by reference and gives bytes or
// text; nothing is kept between calls and nothing is written to disk here. The results depend on the
// document and the settings alone (fixed dates, fixed member order), so two exports are identical.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "epub/options.hpp"

namespace qv {
struct Document;
}

namespace qv::epub {

// The archive, or the ZIP writer's own message when it refuses a member or the archive. What the
// book could not hold is named in `warnings`, when given, each kind with its count.
std::expected<std::vector<std::uint8_t>, std::string> export_epub(const Document& doc, const EpubOptions& options,
                                                                  std::vector<std::string>* warnings = nullptr);

// A link laid over a fixed-layout page where its text or object is drawn.
struct FixedLink {
  double left = 0, top = 0, width = 0, height = 0;  // points from the page's top-left corner
  std::string href;                                 // unescaped: an address, or another page document
  std::string text;                                 // what it covers, for reading systems that read it
};

// One page of a fixed layout, rendered and read out by the caller.
struct FixedPage {
  std::vector<std::uint8_t> png;  // the picture of the page
  std::string text;               // the page's text, lines separated by line feeds
  double width = 0;               // the page size in points, written as CSS pixels
  double height = 0;
  std::vector<FixedLink> links;   // over the picture, invisible, in the order given
};

// A pre-paginated package: a page document per page showing its picture, the text laid over it
// invisibly for search and selection. The first page's picture is the cover; `options.cover` is not
// read.
std::expected<std::vector<std::uint8_t>, std::string> export_fixed_epub(const Document& doc,
                                                                        const std::vector<FixedPage>& pages,
                                                                        const EpubOptions& options);

// The whole document as one HTML5 page with its style sheet and every media file inline; what it
// could not hold is named in `warnings`, when given.
std::string export_html(const Document& doc, const HtmlOptions& options, std::vector<std::string>* warnings = nullptr);

}  // namespace qv::epub

#pragma once
// The body shared by the reflowable EPUB and the single HTML page: a section per story and a figure
// per picture, video or sound in reading order, with the media files it refers to and the entries of
// a table of contents. How a file is referred to is the caller's: a path inside the package, or the
// bytes themselves as a data URL.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {
struct Document;
}

namespace qv::epub {

// Given a media file's package path, MIME type and bytes, the text for its src (or poster) attribute,
// unescaped.
using ImageSource =
    std::function<std::string(std::string_view path, std::string_view mime, std::span<const std::uint8_t> bytes)>;

struct TocEntry {
  std::string id;     // the section's id
  std::string title;  // the start of its first paragraph
  friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

struct MediaFile {
  std::string mime;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // never null, never empty
};

struct BodyParts {
  std::string body;
  std::map<std::string, MediaFile> media;  // by package path, in byte order
  std::vector<TocEntry> toc;               // in body order
  // What could not be written, each kind with its count ("2 anchored objects were not written (…)").
  std::vector<std::string> warnings;
};

// The body. A story's section is "s" and its position in the reading order; a graphic frame whose
// asset is missing or empty writes nothing. Pictures that reading systems cannot all show (anything
// whose bytes are not GIF, JPEG, PNG or SVG, or whose bytes are another kind than their MIME type
// says) are decoded and stored as PNG; one that cannot be decoded is left out like an empty asset.
// Each section ends with the footnotes its stories refer to, and the body with one section of every
// endnote. BodyParts::body begins with `start` (the head of the document the body goes in, so that a
// book's body is not copied once more behind it). Notes are named with epub:type for an EPUB
// content document, with ARIA roles for an HTML page (`html_page`). A cross-reference showing its
// target's page takes it from `anchor_pages` (HtmlOptions::anchor_pages); without one, as in a
// reflowing book, which has no pages, the page is left out of its text and named.
BodyParts body_html(const Document& doc, const ImageSource& source, std::string start = {}, bool html_page = false,
                    const std::unordered_map<std::uint64_t, std::string>* anchor_pages = nullptr);

// The type and subtype of a MIME text, parameters dropped, when it is one well-formed type ("image/png"
// otherwise).
std::string_view safe_mime(std::string_view mime);

// The file extension of a MIME type ("png" for every type the table lacks).
std::string_view ext(std::string_view mime);

}  // namespace qv::epub

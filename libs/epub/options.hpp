#pragma once
// The settings of the EPUB and HTML exports, as the export commands fill them.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::epub {

// The single HTML page.
struct HtmlOptions {
  std::optional<std::string> title;     // none: the document's title
  std::optional<std::string> language;  // none: "en"
  // The page name each text anchor is set on, by anchor id, as composition laid the document out
  // (anchors in overset text or on parent pages absent). A cross-reference showing its target's page
  // shows this one; where none is known (no map, or its target is not in it) the page is left out
  // and named among the warnings.
  std::optional<std::unordered_map<std::uint64_t, std::string>> anchor_pages;
};

// Both EPUB packages.
struct EpubOptions {
  std::string language;                   // checked by language_tag: a malformed tag is written "und"
  std::optional<std::string> title;       // none: the document's title
  std::optional<std::string> author;      // none: no creator entry
  std::optional<std::string> identifier;  // none: "urn:quorvel:" and the slug of the title
  // A PNG picture for the cover page of the reflowable package; the fixed layout never reads it (its
  // first page is its cover).
  std::optional<std::vector<std::uint8_t>> cover;
};

}  // namespace qv::epub

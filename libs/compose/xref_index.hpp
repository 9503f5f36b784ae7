#pragma once
// Cross-reference texts and the index of the pages their targets fall on. A cross-reference (a
// U+E00C marker with its CrossRef record) shows its format's definition filled from its target text
// anchor, the page included; which page an anchor falls on is known only once its story is composed,
// so the composition cache keeps a document-wide index from anchor to page, built once per document
// state (Cache::xref_index). A composition run takes each of its story's references' texts from
// xref_text once, before any paragraph is shaped; the cross-reference commands and PDF export's links
// read the index.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/composed.hpp"

namespace qv {
struct CrossRef;
struct Document;
struct Story;
}  // namespace qv

namespace qv::compose::xref {

struct XrefIndex {
  struct Target {
    std::uint64_t page = 0;  // document page index, counting the pages of all document spreads
    std::string name;        // that page's displayed name
    friend bool operator==(const Target&, const Target&) = default;
  };
  // Text anchor id → where its marker is set; anchors in overset text or on parent spreads are absent.
  std::unordered_map<std::uint64_t, Target> pages;

  // Composes every story holding anchors and records each anchor's page (a later story wins for an
  // anchor id two stories hold). Stories with cross-references that show pages or running-header
  // variables of their own are composed without any index, by `plain` (compose_story with every option
  // absent when none is given: their references show "?" for pages and their headers nothing there),
  // since `compose` would ask for an index inside this build; the others come from `compose`.
  static XrefIndex build(const Document& document, const std::function<ComposedRef(StoryId)>& compose,
                         const std::function<ComposedRef(StoryId)>& plain = {});

  friend bool operator==(const XrefIndex&, const XrefIndex&) = default;
};

// The text of one cross-reference: its format's definition (the first of the document's formats by
// that exact name, "<fullPara />" when none has it) expanded with its target's values, the page being
// the index's page name or "?" (no index, or the target is not set on a document page); "??" when no
// story holds the target anchor.
std::string xref_text(const Document& document, const CrossRef& ref, const XrefIndex* index);

// xref_text of each of `story`'s cross-references, in order (an empty text for a missing record),
// the stories holding their targets read once rather than once a reference.
std::vector<std::string> xref_texts(const Document& document, const Story& story, const XrefIndex* index);

// Whether any cross-reference of `story` shows the page its target is set on (its format's
// definition holds a "<pageNum />"): only such a text reads the index, and so the layout of the
// stories holding anchors. A story none of whose references does sets the same texts with or without
// an index, and its layout up to a frame depends on nothing after that frame.
bool shows_pages(const Document& document, const Story& story);

// Whether a cross-reference of `story` that shows a page has its target among the story's own
// anchors (a text anchor of it, one of its paragraphs or headings): the page it shows then follows the
// story's own layout, perhaps set after the reference. The pages of other stories' anchors follow
// their layouts alone, which read nothing of this story's (the index composes them without it).
bool shows_own_pages(const Document& document, const Story& story);

// Whether a cross-reference of `story` whose marker begins before byte `end` shows the page of one of
// `anchors` (sorted ids): what a composition through the frames setting the text before `end` shows
// differently when the index given it left those anchors out.
bool shows_pages_of(const Document& document, const Story& story, std::size_t end,
                    std::span<const std::uint64_t> anchors);

}  // namespace qv::compose::xref

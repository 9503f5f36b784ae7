#pragma once
// The state of one IDML export and the writers that share it. Ex lives for one export_idml_with call;
// every part builder takes it by reference, reads the document through it and changes only the
// counters and lists below.
//
// Part builders run in a fixed order (Ex::build): stories first, so that the fonts they name are
// known to the Fonts part; the designmap last, so that it can list every other part.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "doc/tables/strokes.hpp"
#include "doc/tables/styles.hpp"
#include "idml/xml.hpp"

namespace qv::idml::out {

// A package part: its entry path and its text.
using Part = std::pair<std::string, std::string>;

// The IDML packaging namespace, written on every part root and on the designmap.
inline constexpr std::string_view kPackageNs = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";
inline constexpr std::string_view kDomVersion = "16.0";

// "u" and the id in lower-case hexadecimal, no leading zeros (31 gives "u1f").
std::string uid(std::uint64_t id);
// A name made fit for a Self id: "%" as "%25" first, then ":" as "%3a".
std::string escape_self(std::string_view name);

// `el` with `props` placed in one "Properties" child ahead of its other children; unchanged when
// `props` is empty.
xml::El with_props(xml::El el, std::vector<xml::El> props);
// The root element of a package part: "idPkg:" + kind with the namespace and the DOM version.
xml::El pkg_root(std::string_view kind);
// The XML declaration line and the root written at depth 0.
std::string part_text(const xml::El& root);
// An element of `name` holding `type` and a text: the typed properties IDML keeps in "Properties".
xml::El typed_prop(std::string_view name, std::string_view type, std::string_view text);

// The six numbers of a transform, a b c d e f, joined by single spaces.
std::string affine_s(const Affine& m);
// The IDML corner of each of the four corner options of an item on this path.
std::array<std::string_view, 4> corner_names(const PathData& path);
// The IDML names of a first-baseline rule ("AscentOffset") and of a vertical justification
// ("TopAlign"), shared by frames, footnote options and cell styles.
std::string_view first_baseline_name(FirstBaseline v);
std::string_view vertical_justification_name(VerticalJustification v);
// A page's MarginPreference: its margins and the column edges of its live area.
xml::El margin_el(const Page& page);
// A text frame's TextFramePreference; `rule_color` is the column rule colour's swatch reference.
xml::El text_frame_pref(const TextFrameOptions& options, std::string_view rule_color);

// Where a placed file lives, as a URI: file paths as "file:" URIs, other URIs as they are, and
// "file:" and the file name for a file without a link.
std::string link_uri(const Asset& asset);
// An index topic's Self: "ix" and "Topicn" with each level's escaped text.
std::string topic_self(std::span<const std::string> path);
// A cross-reference format with its definition cut into building blocks; `index` numbers its Self.
xml::El xref_format_el(const XrefFormat& format, std::size_t index);

// An index cross-reference met in the text: the topic it sits on, "See" or "SeeAlso", and the
// top-level topic it points to.
struct IndexXref {
  std::vector<std::string> topics;
  std::string kind;
  std::string target;
};

struct Ex {
  const Document& doc;
  const bool& embed_images;
  // Every swatch's Self id by swatch name; read through sw.
  std::unordered_map<std::string, std::string> swatch_ids;
  // Each threaded text frame's previous and next frame in its story's chain.
  std::unordered_map<std::uint64_t, std::pair<std::optional<ItemId>, std::optional<ItemId>>> threads;
  // The counter of made-up ids: every use adds 1 first, then takes the value.
  std::uint64_t next_id = 0;
  // Every (font family, style) the package names, for the Fonts part.
  std::map<std::string, std::set<std::string>> fonts;
  // Gathered while stories are written, for the designmap: each cross-reference source with the
  // anchor it points to, the index cross-references, and every index topic path with the sort key
  // of the first entry that named it.
  std::vector<std::pair<std::string, std::uint64_t>> xref_sources;
  std::vector<IndexXref> index_xrefs;
  std::map<std::vector<std::string>, std::string> index_topics;

  Ex(const Document& document, const bool& embed);

  std::uint64_t take_id();
  void assign_swatch_ids();
  void assign_threads();
  // The Self id of the swatch of this name, "Swatch/None" for a name no swatch has.
  std::string sw(std::string_view name) const;

  // Every part after the mimetype, in entry order.
  std::vector<Part> build();

  // ---- Parts
  std::string story_part(const Story& story);
  std::string styles_part();
  std::string graphic_part();
  std::string fonts_part();
  std::string preferences_part();
  std::string designmap(const std::vector<Part>& masters, const std::vector<Part>& spreads,
                        const std::vector<Part>& stories);

  // ---- Spreads and page items
  // The Spread element of a spread or (parent mode) a parent spread; `first_page` is the
  // document-wide index of its first page.
  xml::El spread_common(const Spread& spread, bool parent_mode, std::size_t first_page);
  // One page item with everything below it, written with `xf` as its ItemTransform.
  xml::El item_el(const Item& item, const Affine& xf);
  // The placed file of a graphic frame, its bytes embedded unless the export links them.
  xml::El image_el(const Asset& asset, const Graphic& graphic);
  void stroke_attrs(xml::El& el, const Stroke& stroke) const;
  // A complete cell or border stroke under a name prefix ("TopEdge", "LeftBorder", "StartRow").
  void cell_stroke_attrs(xml::El& el, std::string_view prefix, const CellStroke& stroke) const;
  // The sparse forms: only what the set holds. `axis` is "Row" or "Column".
  void partial_cell_stroke_attrs(xml::El& el, std::string_view prefix, const styles::CellStrokeAttrs& attrs) const;
  void partial_alt_fill_attrs(xml::El& el, std::string_view axis, const styles::AltFillsAttrs& attrs) const;
  void partial_alt_stroke_attrs(xml::El& el, std::string_view axis, const styles::AltStrokesAttrs& attrs) const;

  // ---- Text attributes
  // A sparse paragraph set as attributes of `el` and typed properties appended to `props`; `style`
  // is the paragraph style whose resolved values complete the drop-cap detail and nested styles.
  void para_attrs(xml::El& el, std::vector<xml::El>& props, const attrs::ParaAttrs& attrs,
                  std::optional<std::string_view> style) const;
  // One paragraph rule, every field of it; `name` is "RuleAbove" or "RuleBelow".
  void rule(xml::El& el, std::vector<xml::El>& props, std::string_view name, const attrs::Rule& rule) const;
  // A sparse character set likewise; every font family written is added to `fonts`.
  void char_attrs(xml::El& el, std::vector<xml::El>& props, const attrs::CharAttrs& attrs);

  // ---- Story text
  std::vector<xml::El> story_paras(const Story& story);
  xml::El csr_el(const CharFormat& format);
  // A table of a story's text with its rows, columns and cells.
  xml::El table_el(const Table& table);
  // The objects of the story markers: a footnote in a range of `format`, a text anchor, a
  // cross-reference source (recorded in xref_sources), the page reference of the `index`-th index
  // entry (none for an empty topic list or a "See" entry; the topics recorded), an anchored object.
  xml::El footnote_el(const Footnote& note, const CharFormat& format);
  xml::El anchor_el(const TextAnchor& anchor) const;
  xml::El xref_el(const CrossRef& xref, const CharFormat& format);
  std::optional<xml::El> page_ref_el(const IndexRef& ref, std::size_t index);
  xml::El anchored_el(const AnchoredObject& object);

  // ---- Document map records from what the stories gathered
  // The Index of every recorded topic and index cross-reference; none when nothing was recorded.
  std::optional<xml::El> index_el();
  // The Topic elements directly below `prefix`, each with its cross-references and subtopics.
  std::vector<xml::El> topic_els(const std::map<std::vector<std::string>, std::string>& topics,
                                 std::span<const std::string> prefix);
  // The Hyperlink of one cross-reference source.
  xml::El hyperlink_el(const std::string& source, std::uint64_t anchor);

 private:
  int group_depth_ = 0;  // open levels of groups in item_el
  int text_depth_ = 0;   // open levels of stories nested in table cells and notes
};

}  // namespace qv::idml::out

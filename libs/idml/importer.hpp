#pragma once
// The state of one IDML import: the parts of the new document as they are built, and the maps from
// IDML "Self" references to what was made from them. Every reader of the import is a method here; a
// reader never fails and never warns: what it cannot read stays unset or at its default.
//
// Ids of the new document come from the one counter `next_id`, in document order, so one package
// always gives the same ids.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "color/swatch.hpp"
#include "doc/asset.hpp"
#include "doc/doc_settings.hpp"
#include "doc/document.hpp"
#include "doc/document_records.hpp"
#include "doc/generated_text.hpp"
#include "doc/kinsoku.hpp"
#include "doc/marks.hpp"
#include "doc/notes_options.hpp"
#include "doc/page.hpp"
#include "doc/story.hpp"
#include "doc/stroke.hpp"
#include "doc/styles.hpp"
#include "idml/package.hpp"
#include "idml/xml.hpp"

namespace qv::idml {

// A text frame as imported, for threading once every frame is known: "n" is no frame.
struct TextFrameLink {
  ItemId id;
  std::string parent_story;
  std::string previous = "n";
  std::string next = "n";
};

struct Importer {
  DocSettings settings;
  std::vector<Swatch> swatches;
  std::vector<ColorGroup> color_groups;
  std::vector<Condition> conditions;
  InkManager inks;
  std::vector<StrokeStyleDef> stroke_styles;
  styles::Styles styles;
  std::vector<NumberedList> numbered_lists;
  std::vector<Layer> layers;
  std::vector<Spread> masters;
  std::vector<Spread> spreads;
  std::vector<TextFrameLink> text_frames;
  std::vector<Section> sections;
  FootnoteOptions footnote_options;
  std::vector<XrefFormat> xref_formats;
  std::vector<IndexRef> index_refs;
  std::optional<Toc> toc;
  LinkResolver resolve_link;

  std::unordered_map<std::string, std::string> swatch_names;
  std::unordered_map<std::string, Color> colors;
  std::unordered_map<std::string, Swatch> swatch_defs;
  std::unordered_map<std::string, std::string> condition_names;
  std::unordered_map<std::string, attrs::Kinsoku> kinsoku_sets;
  std::unordered_map<std::string, std::string> para_style_names, char_style_names, object_style_names,
      cell_style_names, table_style_names;
  std::unordered_map<std::string, xml::El> object_style_els;
  std::unordered_map<std::string, LayerId> layer_ids;
  std::unordered_map<std::string, StoryId> story_ids;
  std::unordered_map<std::string, SpreadId> master_ids;
  std::unordered_map<std::string, std::size_t> page_index;
  std::unordered_map<std::string, ItemId> item_ids;
  std::unordered_map<std::string, AssetId> asset_ids;
  std::unordered_map<std::string, std::uint64_t> anchor_ids;
  std::unordered_map<std::string, std::pair<StoryId, std::size_t>> xref_sources;
  std::unordered_map<std::string, std::string> xref_format_names;

  std::uint64_t next_id = 0;  // the last id given
  std::map<StoryId, Story> stories;
  std::map<AssetId, std::shared_ptr<const Asset>> assets;

  // A new import over the caller's link resolver; the settings and lists of a new document as IDML
  // leaves them when it gives none.
  explicit Importer(LinkResolver resolver);

  // A new id, unique across kinds within the import.
  std::uint64_t new_id() { return ++next_id; }
  template <typename IdT>
  IdT new_id_of() {
    return IdT{new_id()};
  }

  // Reads the merged elements of a package into the parts above.
  void run(std::span<const xml::El> elements);
  // The document made of the parts, given the designmap root's attributes.
  std::expected<Document, IdmlError> finish(std::span<const std::pair<std::string, std::string>> designmap_attrs);
};

}  // namespace qv::idml

#pragma once
// NewDocument: the settings a new document is made from (Document::new_), filled in by the New
// Document dialog or taken from a named page-size preset.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/doc_settings.hpp"
#include "doc/pages/page.hpp"
#include "geom/units.hpp"

namespace qv {

// One page-size preset of the New Document list.
struct Preset {
  std::string_view name;
  double width, height;  // points
  Unit units;
  Intent intent;
};

// The 17 presets in list order.
std::span<const Preset> presets();

// A page size as the page-size bars and the Pages panel name it: its name and its two sides.
struct SizeName {
  std::string_view name;
  double short_side, long_side;  // points
};

// The 11 sizes the bars offer, in their list order: the print presets' sizes under the bars' names
// ("US Business Card" for the Business Card), with "Legal - Half", which the New Document list lacks.
std::span<const SizeName> size_names();

struct NewDocument {
  std::string title;
  double width = 612;  // points
  double height = 792;
  std::size_t pages = 1;  // at least one page is made
  double gutter = 12;     // points between columns
  Margins margins{36, 36, 36, 36};
  EdgeWidths bleed;
  EdgeWidths slug;
  std::uint32_t start_number = 1;  // at least 1 is used
  std::uint32_t columns = 1;       // at least 1 is used
  bool facing_pages = true;
  bool primary_text_frame = false;
  Intent intent = Intent::print;
  Unit units = Unit::picas;

  // The preset of that name, compared ignoring ASCII letter case ("a4" finds "A4"): title
  // "Untitled-1", the preset's size, units and intent, one page of one column, gutter 12, margins
  // 36, no bleed or slug, facing pages exactly for print. None for an unknown name.
  static std::optional<NewDocument> from_preset(std::string_view name);

  friend bool operator==(const NewDocument&, const NewDocument&) = default;
};

}  // namespace qv

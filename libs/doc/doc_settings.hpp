#pragma once
// The document setup (DocSettings) with its grids and type metrics, the ink settings and layers.
// A default-constructed DocSettings holds the setup of a default new document: US Letter, facing
// pages, picas, print.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/units.hpp"

namespace qv {

// A colour of the interface (guides, grids, layers): red, green, blue.
using Rgb8 = std::array<std::uint8_t, 3>;

// The output a document is made for (not a colour-management rendering intent).
enum class Intent : std::uint8_t { print, web, mobile };
enum class GridRelative : std::uint8_t { topOfPage, topMargin };
// The colour space transparency blends in.
enum class BlendSpace : std::uint8_t { cmyk, rgb };

struct BaselineGrid {
  double start = 36;      // points
  double increment = 12;  // points
  GridRelative relative_to = GridRelative::topOfPage;
  Rgb8 color{140, 205, 230};
  double view_threshold = 0.75;  // the zoom below which the grid is hidden

  friend bool operator==(const BaselineGrid&, const BaselineGrid&) = default;
};

struct DocumentGrid {
  double horizontal = 72;  // points between gridlines
  double vertical = 72;
  std::uint32_t subdivisions = 8;
  Rgb8 color{200, 200, 200};
  bool in_back = true;

  friend bool operator==(const DocumentGrid&, const DocumentGrid&) = default;
};

// Superscript and subscript size and position, in percent.
struct AdvancedType {
  double superscript_size = 58.3;
  double superscript_position = 33.3;
  double subscript_size = 58.3;
  double subscript_position = 33.3;

  friend bool operator==(const AdvancedType&, const AdvancedType&) = default;
};

// A named numbered list paragraphs join by name.
struct NumberedList {
  std::string name;
  bool continue_across_stories = false;

  friend bool operator==(const NumberedList&, const NumberedList&) = default;
};

// Bleed and slug widths: the same four sides as page margins, `inside` at the binding edge.
using EdgeWidths = Margins;

struct DocSettings {
  Intent intent = Intent::print;
  double page_width = 612;  // points
  double page_height = 792;
  bool facing_pages = true;
  bool right_to_left_binding = false;
  bool primary_text_frame = false;
  EdgeWidths bleed;
  EdgeWidths slug;
  Unit horizontal_units = Unit::picas;
  Unit vertical_units = Unit::picas;
  BaselineGrid baseline_grid;
  DocumentGrid grid;
  std::pair<double, double> pasteboard{72, 72};  // horizontal and vertical extent, points
  Rgb8 margin_color{255, 56, 255};
  Rgb8 column_color{166, 40, 255};
  Rgb8 bleed_color{255, 72, 103};
  Rgb8 slug_color{100, 188, 221};
  double keyboard_increment = 1;  // points
  std::vector<NumberedList> lists;
  std::optional<StoryId> primary_story;
  std::uint32_t chapter_number = 1;
  double global_light = 120;  // degrees
  AdvancedType advanced_type;
  BlendSpace blend_space = BlendSpace::cmyk;
  bool overprint_black = true;
  bool track_changes = false;
  // Off in a new record; a saved settings record that lacks the key reads as on (files written
  // before the setting existed had fallback always on).
  bool glyph_fallback = false;

  DocSettings();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a document's settings.
  DocSettings(const DocSettings&);
  DocSettings(DocSettings&&) noexcept;
  DocSettings& operator=(const DocSettings&);
  DocSettings& operator=(DocSettings&&) noexcept;
  ~DocSettings();

  // Every field; floats by value, so a NaN never equals.
  friend bool operator==(const DocSettings&, const DocSettings&);
};

// How inks print: every spot ink as process, some inks as process, and aliases from one ink to the
// ink it prints on.
struct InkManager {
  bool all_to_process = false;
  std::vector<std::string> to_process;
  std::vector<std::pair<std::string, std::string>> aliases;

  // The native format leaves default ink settings out.
  bool is_default() const { return !all_to_process && to_process.empty() && aliases.empty(); }

  struct Resolved {
    std::string ink;      // the ink finally printed on
    bool process = false;  // printed as process
    friend bool operator==(const Resolved&, const Resolved&) = default;
  };
  // Follows the aliases from `ink` (the first alias of a name counts; an alias to itself ends the
  // chain) at most kMaxAliasSteps times, so a cycle ends wherever it has got to.
  Resolved resolve(std::string_view ink) const;

  static constexpr int kMaxAliasSteps = 8;

  friend bool operator==(const InkManager&, const InkManager&) = default;
};

// A layer; the document's first layer is the frontmost.
struct Layer {
  LayerId id;
  std::string name;
  Rgb8 color{43, 155, 255};
  bool visible = true;
  bool locked = false;
  bool printable = true;
  bool show_guides = true;
  bool suppress_wrap_when_hidden = false;

  friend bool operator==(const Layer&, const Layer&) = default;
};

}  // namespace qv

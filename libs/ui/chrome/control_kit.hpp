#pragma once
// What the control bar's three modes share inside the module: the bar's 11-point labels, the
// two-row group (a stack of rows or a grid of label and field pairs) they are all built from, and a
// JSON number for the commands. Every function expects the context to be the toolkit's current one
// and draws at the layout cursor of the bar's strip.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "kit/context.hpp"
#include "kit/widgets/num_field.hpp"

namespace qv::ui::chrome::kit {

// A row of a group: as tall as a field; the second row starts one pitch below the first.
inline constexpr float kRowHeight = 21.0f;
inline constexpr float kRowPitch = 25.0f;
// The side of the bar's icon buttons.
inline constexpr float kButton = 20.0f;

// An 11-point label in `colour` at the layout cursor, through the right-to-left layer.
Response bar_label(Context& ui, std::string_view text, Color32 colour);

// One cell pair of a grid: a label (or, when `icon` is set, the icon with `label` as its caption)
// and its field. The field's id is scoped by the grid's id.
struct GridPair {
  std::string label;
  std::string_view icon;
  NumField field;
  bool strong = false;  // the label in the semibold family
};
// A grid of two rows, each of a pair and a pair (four columns), 4 points between columns and `dy`
// between rows (rows are fields high, so dy places the second row); columns as wide as their widest
// cell. What each pair's field did, in the order given (top left, top right, bottom left, bottom
// right). The grid ends as one item, so the next group follows it on the strip.
std::array<NumChange, 4> field_grid(Context& ui, std::string_view id, const std::array<GridPair, 4>& pairs, float dy);

// A group of two rows at the layout cursor: `row(0)` and `row(1)` put the cursor at the start of a
// row; the rows' items follow each other with `next()`. The group becomes one item when it ends.
class Stack {
 public:
  explicit Stack(Context& ui);
  ~Stack();
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;
  void row(int n);
  void next();

 private:
  Pos2 origin_;
};

// One of five icon buttons of a choice: its icon, its tooltip (the English text) and the value it
// stands for.
struct IconChoice {
  std::string_view icon, tooltip, value;
};
// The five as a group of three buttons above two, each `kButton` square, drawn selected where
// `selected(value)` holds, their tooltips in `language`; the value of the button clicked in this
// frame, if any.
std::optional<std::string_view> icon_choices(Context& ui, std::string_view language,
                                             const std::array<IconChoice, 5>& choices,
                                             const std::function<bool(std::string_view)>& selected);

// Separates two groups of the strip: the next group starts right of the last one, at the strip's top.
void after_group();

// The committed value of a field, when the frame set one.
inline std::optional<double> committed(const NumChange& change) {
  if (change && *change) return **change;
  return std::nullopt;
}

// A number as the commands take it: null when not finite.
json::Value number(double v);

}  // namespace qv::ui::chrome::kit

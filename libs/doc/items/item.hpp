#pragma once
// Page items: every frame, shape, line and group of a document, the members of groups and the objects
// anchored in stories, with the records they carry and the geometric queries lookup, pagination,
// rendering and export rely on (bounds, visible bounds, text area, content fitting, transparency).
//
// Items are held as Shared<Item> (shared.hpp): a spread's item list, a group's members and a story's
// anchored objects share them, and a change goes through make_mut. Copying an item copies its member
// pointers, not the members. Groups may nest to any depth (a file or a script can build one far deeper
// than any real document), so everything here that goes through members (walk, bounds, transparency,
// equality, destruction) keeps its own work list instead of recursing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "color/gradient.hpp"
#include "doc/id_map.hpp"
#include "doc/ids.hpp"
#include "doc/items/effects.hpp"
#include "doc/items/record_values.hpp"
#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "doc/shared.hpp"
#include "geom/affine.hpp"
#include "geom/corners.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace qv {

struct Asset;
struct Item;

// What kind of object an item's outline is.
enum class Shape : std::uint8_t { rectangle, oval, polygon, graphicLine, path, group };

// How a graphic is fitted to its frame.
enum class Fitting : std::uint8_t { none, fillProportionally, fitProportionally, fitContentToFrame, centerContent };

// The content of a text frame: the story it shows and its options.
struct TextFrame {
  StoryId story;
  TextFrameOptions options;

  friend bool operator==(const TextFrame&, const TextFrame&) = default;
};

// A graphic placed in a frame. It occupies (0, 0, width, height) in its own coordinates, which `xf`
// maps into the item's.
struct Graphic {
  struct Size {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
  };

  AssetId asset;
  Size size;
  Affine xf;
  Fitting auto_fit = Fitting::none;  // re-applied whenever the frame is resized
  // Reference point of fitting: column = value mod 3 (left, centre, right), row = value div 3, at
  // most 2 (top, middle, bottom); 4 is the centre.
  std::uint8_t fit_align = 4;
  // The fitting area is the frame grown by these on each side: positive values crop the picture at
  // the frame edge, negative ones leave space about it.
  Sides crop;

  // The new `xf` that fits the graphic to `frame` (a rectangle in the item's own coordinates) by
  // `fitting`; none for Fitting::none, an empty graphic, an empty fitting area, or a frame or graphic
  // whose numbers give no finite placement (the caller then keeps the old `xf`).
  std::optional<Affine> fitted(const Rect& frame, Fitting fitting) const;

  friend bool operator==(const Graphic&, const Graphic&) = default;
};

// What an item holds. Equality compares group members by value, through any depth.
struct Content {
  struct Unassigned {
    friend bool operator==(const Unassigned&, const Unassigned&) = default;
  };
  // Members back to front (the first is drawn first).
  struct Group {
    std::vector<Shared<Item>> items;

    Group() = default;
    explicit Group(std::vector<Shared<Item>> members) : items(std::move(members)) {}
    Group(const Group&) = default;
    Group(Group&&) noexcept = default;
    Group& operator=(const Group&) = default;
    Group& operator=(Group&&) noexcept = default;
    // Releases the members without recursing: members held nowhere else hand their own members to
    // this one's work list before they go, so a chain of any depth is freed in constant stack.
    ~Group();
  };
  // The tag, numbered as the variant alternatives are.
  enum class Kind : std::uint8_t { unassigned, text, graphic, group };

  std::variant<Unassigned, TextFrame, Graphic, Group> value;

  Content() = default;
  // Copied, moved and destroyed in the module, once, rather than as the variant's code in every
  // file that copies one.
  Content(const Content&);
  Content(Content&&) noexcept;
  Content& operator=(const Content&);
  Content& operator=(Content&&) noexcept;
  ~Content();
  Content(Unassigned v) : value(v) {}
  Content(TextFrame v) : value(std::move(v)) {}
  Content(Graphic v) : value(std::move(v)) {}
  Content(Group v) : value(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }
  const TextFrame* text() const { return std::get_if<TextFrame>(&value); }
  TextFrame* text() { return std::get_if<TextFrame>(&value); }
  const Graphic* graphic() const { return std::get_if<Graphic>(&value); }
  Graphic* graphic() { return std::get_if<Graphic>(&value); }
  const Group* group() const { return std::get_if<Group>(&value); }
  Group* group() { return std::get_if<Group>(&value); }

  friend bool operator==(const Content& a, const Content& b);
};

enum class WrapMode : std::uint8_t { none, boundingBox, contour, jumpObject, jumpToNextColumn };
enum class WrapSide : std::uint8_t { bothSides, rightSide, leftSide, towardsSpine, awayFromSpine, largestArea };

// How other frames' text wraps at this item; `offsets` in points.
struct TextWrap {
  WrapMode mode = WrapMode::none;
  Sides offsets;
  bool invert = false;
  WrapSide side = WrapSide::bothSides;

  friend bool operator==(const TextWrap&, const TextWrap&) = default;
};

// Liquid-layout rule for object-based pages.
struct ObjectLiquid {
  bool resize_width = false;
  bool resize_height = false;
  bool pin_top = false;
  bool pin_bottom = false;
  bool pin_left = false;
  bool pin_right = false;

  friend bool operator==(const ObjectLiquid&, const ObjectLiquid&) = default;
};

struct ExportOptions {
  bool artifact = false;   // tagged as an artifact in tagged PDF
  bool rasterize = false;  // exported as an image in EPUB and HTML
  std::string align;       // "left", "center", "right" or empty
  bool page_break_before = false;

  bool is_default() const { return !artifact && !rasterize && align.empty() && !page_break_before; }

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

enum class FieldKind : std::uint8_t { textField, checkBox, comboBox, listBox, signature };

struct FormField {
  FieldKind kind = FieldKind::textField;
  std::string name;
  std::string value;
  std::vector<std::string> options;  // the choices of a combo or list box
  bool multiline = false;
  bool required = false;
  double font_size = 0;

  friend bool operator==(const FormField&, const FormField&) = default;
};

struct LiveCaption {
  ItemId source;         // the item described; not owned, not checked
  std::string template_;  // text with variables such as "{name}"

  friend bool operator==(const LiveCaption&, const LiveCaption&) = default;
};

struct MediaOptions {
  bool play_on_page_load = false;
  bool loop = false;
  bool controls = false;
  std::optional<AssetId> poster;  // a still shown in place of the video or sound

  friend bool operator==(const MediaOptions&, const MediaOptions&) = default;
};

struct ButtonAction {
  struct GoToPage {
    std::size_t page = 0;
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
  };
  struct GoToFirstPage {
    friend bool operator==(const GoToFirstPage&, const GoToFirstPage&) = default;
  };
  struct GoToLastPage {
    friend bool operator==(const GoToLastPage&, const GoToLastPage&) = default;
  };
  struct GoToNextPage {
    friend bool operator==(const GoToNextPage&, const GoToNextPage&) = default;
  };
  struct GoToPreviousPage {
    friend bool operator==(const GoToPreviousPage&, const GoToPreviousPage&) = default;
  };
  struct GoToUrl {
    std::string url;
    friend bool operator==(const GoToUrl&, const GoToUrl&) = default;
  };
  enum class Kind : std::uint8_t { goToPage, goToFirstPage, goToLastPage, goToNextPage, goToPreviousPage, goToUrl };

  std::variant<GoToPage, GoToFirstPage, GoToLastPage, GoToNextPage, GoToPreviousPage, GoToUrl> value;

  // Spelt out: clang takes the alternatives' default member initialisers as unusable until this
  // class is complete, and a defaulted constructor would be deleted.
  ButtonAction() : value(GoToPage{}) {}
  // Copied, moved, destroyed and compared in the module, once, rather than as the variant's code
  // in every file that copies one.
  ButtonAction(const ButtonAction&);
  ButtonAction(ButtonAction&&) noexcept;
  ButtonAction& operator=(const ButtonAction&);
  ButtonAction& operator=(ButtonAction&&) noexcept;
  ~ButtonAction();
  ButtonAction(GoToPage v) : value(v) {}
  ButtonAction(GoToFirstPage v) : value(v) {}
  ButtonAction(GoToLastPage v) : value(v) {}
  ButtonAction(GoToNextPage v) : value(v) {}
  ButtonAction(GoToPreviousPage v) : value(v) {}
  ButtonAction(GoToUrl v) : value(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }

  friend bool operator==(const ButtonAction&, const ButtonAction&);
};

// A page item. A default-constructed item is item 0 on layer 0, a rectangle with no outline; the
// constructor below gives the defaults every new item starts from.
struct Item {
  ItemId id;
  std::string name;  // empty when unnamed
  LayerId layer;
  Shape shape = Shape::rectangle;
  PathData path;  // in the item's own coordinates
  Affine xf;      // item coordinates to the container's (spread, or the group's own)
  Fill fill;
  Stroke stroke = Stroke::none();
  CornerOptions corners;
  float opacity = 1;
  BlendMode blend = BlendMode::Normal;
  Effects effects;
  TextWrap wrap;
  bool locked = false;
  bool hidden = false;
  bool nonprinting = false;
  std::string object_style = "[None]";
  Content content;
  // On a page's local override of a parent-spread item: that item's id. Not owned, not checked.
  std::optional<ItemId> overrides;
  std::string label;  // scripts and agents find objects by it
  std::string alt_text;
  std::optional<ObjectLiquid> liquid;
  ExportOptions export_options;
  std::optional<FormField> form_field;
  std::optional<LiveCaption> live_caption;
  std::vector<std::string> pdf_hidden_layers;  // layers of a placed PDF that are hidden
  std::optional<MediaOptions> media;
  std::optional<ButtonAction> button;
  std::vector<std::string> states;  // names of the object states of a multi-state object
  std::size_t active_state = 0;     // index into `states`; not checked against it
  std::string xml_tag;
  bool isolate = false;  // isolate blending of a group
  bool knockout = false;

  // The special members are compiled once, in item.cpp: an item is a large record (some 2 KB, most
  // of it strings), and inlining its copies into every caller costs compile time and code size.
  Item();
  // The given four, the identity `xf`, no fill, stroke "[None]", default effects, unassigned content.
  Item(ItemId id, LayerId layer, Shape shape, PathData path);
  Item(const Item&);
  Item(Item&&) noexcept;
  Item& operator=(const Item&);
  Item& operator=(Item&&) noexcept;
  ~Item();

  // A group in the geometric sense: both `shape` and `content` say group. Any other item is measured
  // by its own path, whatever its content.
  bool is_group() const { return shape == Shape::group && content.kind() == Content::Kind::group; }

  // The box of the outline mapped by `xf`, in the container's coordinates; a group joins its members'
  // boxes, each mapped corner by corner through the group's `xf`. The stroke is not included. An
  // empty path or group gives (0, 0, 0, 0).
  Rect bounds() const;
  // bounds() grown on every side by stroke_outset().
  Rect visible_bounds() const;
  // How far the stroke reaches outside the path: half the weight centred, all of it outside, none
  // inside, and on a path with an open sub-path and an arrowhead at least 5.5 × max(weight, 0.5) −
  // weight; 0 for the swatch "[None]" or a weight that is not positive. In the item's own units.
  double stroke_outset() const;
  // The area inside the stroke and, for a text frame, the insets; in the item's own coordinates.
  Rect text_area() const;
  // Where the gradient feather runs from and to, in the item's own coordinates: its vector when it
  // has one; radially from the centre of the path's box to half its longer side to the right; else
  // across the box's centre at its angle, just long enough to span the box. Not checked for numbers
  // that are not finite.
  GradientLine gradient_feather_line() const;
  // Opacity below 1, a blend mode other than normal, an effect switched on, knockout, or a group
  // member (content group, any depth) that involves transparency. `isolate` alone does not count.
  bool involves_transparency() const;
  // What a graphic frame draws (renderers and exporters draw this, not `content` itself): a media
  // frame whose poster is a stored picture with a pixel size shows the poster, scaled to cover exactly
  // the area the placed media covers and keeping the frame's crop and fitting; any other graphic frame
  // its own graphic. None for other content.
  std::optional<Graphic> drawn_graphic(const IdMap<AssetId, Shared<Asset>>& assets) const;

  // Calls f(const Item&) on this item and then, when its content is a group (whatever its shape), on
  // every member at every depth: depth first, each item before its members, members in list order,
  // on the walk's own work list (no recursion). A member more than `max_depth` groups below this item
  // is neither visited nor descended into, and the walk then gives false.
  template <class F>
  bool walk(F&& f, std::size_t max_depth = SIZE_MAX) const;

  // Deep: group members compare by value (the same pointer is equal without a look inside).
  friend bool operator==(const Item& a, const Item& b);
};

template <class F>
bool Item::walk(F&& f, std::size_t max_depth) const {
  f(*this);
  const Content::Group* top = content.group();
  if (!top || top->items.empty()) return true;
  bool within = true;
  std::vector<std::pair<const std::vector<Shared<Item>>*, std::size_t>> stack{{&top->items, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next == list->size()) {
      stack.pop_back();
      continue;
    }
    const Item* member = (*list)[next++].get();
    if (!member) continue;
    // The member's depth below this item is the number of lists open.
    if (stack.size() > max_depth) {
      within = false;
      continue;
    }
    f(*member);
    if (const Content::Group* g = member->content.group(); g && !g->items.empty()) stack.push_back({&g->items, 0});
  }
  return within;
}

enum class AnchorAlign : std::uint8_t { left, center, right };
enum class AnchorRelative : std::uint8_t { anchor, textFrame, columnEdge, pageMargin, pageEdge };

// Where an anchored object sits relative to its marker in the text.
struct AnchorPosition {
  struct Inline {
    double y_offset = 0;
    friend bool operator==(const Inline&, const Inline&) = default;
  };
  struct AboveLine {
    AnchorAlign align = AnchorAlign::left;
    double space_before = 0;
    double space_after = 0;
    friend bool operator==(const AboveLine&, const AboveLine&) = default;
  };
  // Reference points are numbered row by row on a 3 × 3 grid (0 top left, 4 centre, 8 bottom right).
  struct Custom {
    AnchorRelative x_relative = AnchorRelative::anchor;
    AnchorRelative y_relative = AnchorRelative::anchor;
    double x_offset = 0;
    double y_offset = 0;
    std::uint8_t object_point = 0;
    std::uint8_t ref_point = 0;
    bool keep_within_column = false;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  enum class Kind : std::uint8_t { inline_, aboveLine, custom };

  std::variant<Inline, AboveLine, Custom> value;

  AnchorPosition() : value(Inline{}) {}  // spelt out for clang, as ButtonAction's
  AnchorPosition(Inline v) : value(v) {}
  AnchorPosition(AboveLine v) : value(v) {}
  AnchorPosition(Custom v) : value(v) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }

  friend bool operator==(const AnchorPosition&, const AnchorPosition&) = default;
};

// An item anchored in a story's text; the story holds them as Shared<AnchoredObject>.
struct AnchoredObject {
  Item item;
  AnchorPosition position;

  // The object for a marker that has none yet: item 0 on layer 0, a rectangle with the outline of
  // the zero rectangle, placed inline with no offset.
  AnchoredObject();
  AnchoredObject(Item item, AnchorPosition position) : item(std::move(item)), position(position) {}

  friend bool operator==(const AnchoredObject&, const AnchoredObject&) = default;
};

namespace item {

// The MIME type of a placed video or sound by the extension after the last "." of `file_name` (the
// whole name when it has none), compared in ASCII lower case; none for anything else.
std::optional<std::string_view> media_mime(std::string_view file_name);

}  // namespace item

// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(Item);
QV_SHARED_EXTERN(std::vector<ItemId>);
QV_SHARED_EXTERN(AnchoredObject);
QV_SHARED_EXTERN(std::vector<Shared<AnchoredObject>>);

}  // namespace qv

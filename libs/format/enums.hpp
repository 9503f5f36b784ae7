#pragma once
// JSON codecs of the enumerations of page items, pages and settings that travel as a string naming
// their value: in the native file, in command arguments and in the values the interface's dialogs
// and panels carry. Each reads a string naming its value exactly, or an object whose single member is
// named after it and holds null, with the reader kit's messages (an unknown name lists the valid ones
// in declaration order); `json::read<Arrowhead>(v)`, `json::write(w, Fitting::none)` and
// `json::to_value(Unit::picas)` do the rest.
//
// Units and blend modes name themselves (`units::name`, `BlendMode::json_name`); the names of the
// others are the tables below, in the order of their enumerators. The CJK and Arabic enumerations of
// text attributes have theirs in doc/attrs/enums.hpp, the row enumerations of tables in doc/tables/table.hpp.
#include <array>
#include <string_view>

#include "base/json_read.hpp"
#include "color/gradient.hpp"
#include "doc/data_merge.hpp"
#include "doc/doc_settings.hpp"
#include "doc/document_records.hpp"
#include "doc/items/item.hpp"
#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/notes_options.hpp"
#include "geom/corners.hpp"
#include "geom/units.hpp"

namespace qv::format {

template <typename E>
struct EnumNames;

#define QV_FORMAT_ENUM_NAMES(E, ...)                                                     \
  template <>                                                                            \
  struct EnumNames<E> {                                                                  \
    static constexpr std::array names = std::to_array<std::string_view>({__VA_ARGS__}); \
  };

QV_FORMAT_ENUM_NAMES(Shape, "rectangle", "oval", "polygon", "graphicLine", "path", "group")
QV_FORMAT_ENUM_NAMES(StrokeAlign, "center", "inside", "outside")
QV_FORMAT_ENUM_NAMES(Cap, "butt", "round", "projecting")
QV_FORMAT_ENUM_NAMES(Join, "miter", "round", "bevel")
QV_FORMAT_ENUM_NAMES(Arrowhead, "none", "simpleWide", "simple", "triangle", "triangleWide", "barbed", "curved",
                     "circle", "circleSolid", "square", "squareSolid", "bar")
QV_FORMAT_ENUM_NAMES(WrapMode, "none", "boundingBox", "contour", "jumpObject", "jumpToNextColumn")
QV_FORMAT_ENUM_NAMES(WrapSide, "bothSides", "rightSide", "leftSide", "towardsSpine", "awayFromSpine", "largestArea")
QV_FORMAT_ENUM_NAMES(VerticalJustification, "top", "center", "bottom", "justify")
QV_FORMAT_ENUM_NAMES(FirstBaseline, "ascent", "capHeight", "leading", "xHeight", "fixed", "emboxHeight")
QV_FORMAT_ENUM_NAMES(AutoSize, "off", "heightOnly", "widthOnly", "heightAndWidth", "heightAndWidthProportionally")
QV_FORMAT_ENUM_NAMES(ColumnsKind, "fixedNumber", "fixedWidth", "flexibleWidth")
QV_FORMAT_ENUM_NAMES(PathAlign, "baseline", "ascender", "descender", "center")
QV_FORMAT_ENUM_NAMES(Fitting, "none", "fillProportionally", "fitProportionally", "fitContentToFrame",
                     "centerContent")
QV_FORMAT_ENUM_NAMES(FieldKind, "textField", "checkBox", "comboBox", "listBox", "signature")
QV_FORMAT_ENUM_NAMES(CornerShape, "none", "rounded", "inverseRounded", "inset", "bevel", "fancy")
// "guideBased" comes before "objectBased".
QV_FORMAT_ENUM_NAMES(LiquidRule, "off", "scale", "reCenter", "guideBased", "objectBased", "controlledByParent")

QV_FORMAT_ENUM_NAMES(PageSide, "single", "left", "right")
QV_FORMAT_ENUM_NAMES(Orientation, "horizontal", "vertical")
QV_FORMAT_ENUM_NAMES(TransitionKind, "blinds", "box", "comb", "cover", "dissolve", "fade", "push", "split",
                     "uncover", "wipe", "zoomIn", "zoomOut")
QV_FORMAT_ENUM_NAMES(Intent, "print", "web", "mobile")
QV_FORMAT_ENUM_NAMES(GridRelative, "topOfPage", "topMargin")
QV_FORMAT_ENUM_NAMES(BlendSpace, "cmyk", "rgb")

QV_FORMAT_ENUM_NAMES(NoteRestart, "never", "page", "spread", "section")
QV_FORMAT_ENUM_NAMES(AffixIn, "none", "reference", "text", "both")

QV_FORMAT_ENUM_NAMES(TocPageNumber, "after", "before", "none")
QV_FORMAT_ENUM_NAMES(Use, "firstOnPage", "lastOnPage")

QV_FORMAT_ENUM_NAMES(Delimiter, "comma", "tab", "semicolon")
QV_FORMAT_ENUM_NAMES(DataFieldKind, "text", "image", "qr")
QV_FORMAT_ENUM_NAMES(SourceStatus, "ok", "missing", "modified")
QV_FORMAT_ENUM_NAMES(PlaceholderRole, "text", "image", "qr", "hyperlink")

#undef QV_FORMAT_ENUM_NAMES

template <typename E>
concept NamedEnum = requires { EnumNames<E>::names; };

}  // namespace qv::format

namespace qv::json {

template <format::NamedEnum E>
struct Codec<E> : EnumCodec<E, format::EnumNames<E>::names> {};

// "points" ... "ha", as `units::name` spells them.
template <>
struct Codec<Unit> {
  static Result<Unit> read(const Value& v, Setting s);
  static void write(Writer& w, Unit u);
};

// "Normal" ... "Luminosity": the one enumeration whose names begin with a capital letter, written
// without the spaces of the display names ("ColorBurn", not "Color Burn").
template <>
struct Codec<BlendMode> {
  static Result<BlendMode> read(const Value& v, Setting s);
  static void write(Writer& w, BlendMode m);
};

}  // namespace qv::json

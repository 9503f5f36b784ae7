/*
 * Maps tool ids to new tool objects and cursor values to their names. Creation compares the id
 * with a list of known ones from top to bottom and returns at the first match, so the order of the
 * tests matters where one is broader than an exact comparison. Nothing is kept between calls: each
 * call makes a new tool, owned by the caller.
 */
#include "tools/tool.hpp"

#include <array>
#include <optional>

#include "tools/anchors.hpp"
#include "tools/catalog.hpp"
#include "tools/eyedropper.hpp"
#include "tools/frame.hpp"
#include "tools/gradient.hpp"
#include "tools/nav.hpp"
#include "tools/page.hpp"
#include "tools/pen.hpp"
#include "tools/pencil.hpp"
#include "tools/place.hpp"
#include "tools/select.hpp"
#include "tools/type.hpp"
#include "tools/xform.hpp"

namespace qv::tools {
namespace {

// Indexed by the value of Cursor, so the names must stand in the enum's order: Rotate is 8 and
// finds "Rotate" at index 8.
constexpr std::array<std::string_view, kCursorCount> kCursorNames{
    "Arrow",      "ArrowHollow", "Move",         "Crosshair", "ResizeH",    "ResizeV",       "ResizeNwSe",
    "ResizeNeSw", "Rotate",      "Pen",          "PenContinue", "PathBracket", "Text",        "Hand",
    "HandGrab",   "ZoomIn",      "ZoomOut",      "Eyedropper", "LoadedText", "ThreadLink",    "Unthread",
    "LoadedGraphic", "NotAllowed"};
// Ties the count to the last enumerator; the order of the names is not checked here.
static_assert(static_cast<std::size_t>(Cursor::NotAllowed) + 1 == kCursorCount);

constexpr std::string_view kPlaceGun = "placeGun";

std::optional<AnchorKind> anchor_kind(std::string_view id) {
  if (id == "addAnchor") return AnchorKind::add;
  if (id == "scissors") return AnchorKind::scissors;
  if (id == "deleteAnchor") return AnchorKind::remove;
  if (id == "convertDirection") return AnchorKind::convert;
  return std::nullopt;
}

}  // namespace

// A value past the table gives "Arrow".
std::string_view cursor_name(Cursor cursor) {
  const auto i = static_cast<std::size_t>(cursor);
  return i < kCursorNames.size() ? kCursorNames[i] : kCursorNames[0];
}

// The place gun's id is tested before the catalogue lookup, because an id the lookup does not find
// ends as the Selection tool.
std::unique_ptr<Tool> create(std::string_view id) {
  if (id == kPlaceGun) return std::make_unique<PlaceGun>();
  const ToolInfo* info = catalog::tool_info(id);
  if (!info || info->id == "selection") return std::make_unique<SelectionTool>(false);
  if (info->id == "directSelection") return std::make_unique<SelectionTool>(true);
  if (info->id == "type" || info->id == "verticalType") return std::make_unique<TypeTool>(info->id == "verticalType");
  if (info->id == "page") return std::make_unique<PageTool>();
  if (info->id == "gap") return std::make_unique<GapTool>();
  if (info->id == "contentCollector" || info->id == "contentPlacer") {
    return std::make_unique<ConveyorTool>(info->id == "contentPlacer");
  }
  if (info->id == "typeOnPath") return std::make_unique<PathTypeTool>();
  if (info->id == "pen") return std::make_unique<PenTool>();
  if (const std::optional<AnchorKind> k = anchor_kind(info->id)) return std::make_unique<AnchorTool>(*k);
  if (info->id == "hand") return std::make_unique<HandTool>();
  if (info->id == "zoom") return std::make_unique<ZoomTool>();
  // "line" is named separately because its shape cannot tell it from other ids that give "line".
  // Ids tested further down are reached only when their kind gives that shape.
  if (FrameTool::kind(info->id).shape != "line" || info->id == "line") return std::make_unique<FrameTool>(info->id);
  if (info->id == "rotate" || info->id == "scale" || info->id == "shear") return std::make_unique<XformTool>(info->id);
  if (info->id == "pencil") return std::make_unique<PencilTool>();
  if (info->id == "smooth" || info->id == "erase") return std::make_unique<PathDragTool>(info->id == "erase");
  if (info->id == "gradientSwatch" || info->id == "gradientFeather") {
    return std::make_unique<GradientTool>(info->id == "gradientFeather");
  }
  if (info->id == "eyedropper") return std::make_unique<EyedropperTool>();
  return std::make_unique<NoopTool>(std::string(info->id));
}

}  // namespace qv::tools

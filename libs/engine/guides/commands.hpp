#pragma once
// The ruler guide commands: adding, moving, deleting and listing the guides of a spread's pages, and
// laying out grids of guides over pages. A guide is named by its spread, the index of its page in
// that spread and its index in the page's list; deleting one lowers the indexes of the later guides
// of its page.
//
// Every command that changes the document does so in one Session::edit, so a refusal leaves the
// document as it was; none of them touches the selection.
//
// A new guide goes to the page under its position, on the active layer. A guide is moved or deleted
// only when it is not locked and its layer is neither locked nor hidden and shows its guides. A grid
// makes at most 10,000 guides a command, and grid geometry past the range of numbers is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/pages/page.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
struct Document;
class Session;
}  // namespace qv

namespace qv::cmd::guides {

// The most guides one "layout.createGuides" makes; more are refused before anything changes.
inline constexpr std::size_t kMaxGuides = 10000;
// The most rows or columns a grid takes.
inline constexpr std::uint64_t kMaxDivisions = 1000;
// The widest gutter a grid takes, in points.
inline constexpr double kMaxGutter = 1000000;

// The module's six records in registry order.
std::vector<CommandSpec> specs();

// One guide of a document: its spread, its page's index in the spread, its index in the page's list.
struct GuideRef {
  SpreadRef spread;
  std::size_t page = 0;
  std::size_t index = 0;
};

// Reads `page`, then `index`, then `spread`: "missing page" (also for arguments that are not an
// object), "missing index", "`{}` must be a non-negative integer" for either of the two that is not
// a JSON integer from 0 up (2.0 included), and spread_param's refusals. Errors name `name`.
EngineResult<GuideRef> guide_ref(const json::Value& params, std::string_view name);

// A length under `key`: none when absent; any JSON number when present, else "`{}` must be a finite
// number" with the key, under `name`.
EngineResult<std::optional<double>> finite_number(const json::Value& params, std::string_view key,
                                                  std::string_view name);

// Whether the guide may be moved or deleted on its own: "no such guide" when the spread, page or
// guide is missing; "the guide or its layer is locked or hidden" for a locked guide, or one on a
// layer of the document that is hidden, locked or does not show guides. A layer the document no
// longer has does not hold the guide. Errors name `name`.
EngineResult<void> check_editable(const Document& doc, const GuideRef& ref, std::string_view name);

// The guides a grid of `divisions` cells with `gutter` between them puts on one page: none for fewer
// than two cells, one between each two cells without a gutter, the two edges of each gutter with one.
std::size_t guide_count(std::uint64_t divisions, double gutter);

// The positions of those guides between `start` and `end`, in the order they are made: the edges of
// each gutter in turn (or the single line between two cells), never at `start` or `end`. Cells come
// out negative when the gutters are wider than the span, and the positions then decrease. Fails with
// the message for "layout.createGuides" when the span or gutter is not finite, or when a cell or
// position is not.
EngineResult<std::vector<double>> grid_positions(std::uint64_t divisions, double start, double end,
                                                 double gutter);

// ---- Handlers ----

EngineResult<json::Value> add(Session& session, const json::Value& params);
EngineResult<json::Value> move(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
EngineResult<json::Value> remove_all(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> create_guides(Session& session, const json::Value& params);

}  // namespace qv::cmd::guides

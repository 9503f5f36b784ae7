/*
 * Supplies the number checks that model.hpp declares and the single compiled copy of the model
 * templates for text keys. The checks are pure functions that hold no state.
 */
#include "dock/model.hpp"

#include <cmath>
#include <string>

#include "dock/detail/model_impl.hpp"

namespace qv::docking::model {

// Position and size are bounded separately, so x = 1e6 with w = 1e6 passes although the right edge
// lies at 2e6.
bool rect_ok(const Rect& r) {
  const auto [x, y, w, h] = r;
  const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
  return finite && std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate && w > 0 && h > 0 &&
         w <= kMaxCoordinate && h <= kMaxCoordinate;
}

bool size_ok(const SplitSize& s) {
  if (!std::isfinite(s.value) || s.value < 0) return false;
  return s.value <= (s.kind == SplitSize::Kind::Ratio ? 1.0f : kMaxFixed);
}

bool height_ok(float h) { return std::isfinite(h) && h >= 0 && h <= kMaxHeight; }

// These pair with the extern declarations in model.hpp: one declared there without its counterpart
// here can leave users with an unresolved symbol at link time.
template struct Node<std::string>;
template struct Layout<std::string>;
template const std::string* first_panel(const Node<std::string>&);
template void node_members(const Node<std::string>&, std::vector<std::string>&);
template StackEntry<std::string>* stack_entry_mut(Node<std::string>&, const std::string&);
template std::optional<Location<std::string>> group_location(const std::vector<std::string>&, const std::string&);
template std::optional<Location<std::string>> node_location(const Node<std::string>&, const std::string&);

}  // namespace qv::docking::model

// The people and models this build credits. Filled in by the release process from the repository's
// history; a build without them shows the tabs' empty states.
#include "ui/about/credits.hpp"

namespace qv::ui::credits {

const Data& built_in() {
  static const Data data{};
  return data;
}

}  // namespace qv::ui::credits

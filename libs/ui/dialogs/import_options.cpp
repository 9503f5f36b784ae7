// Import Options ("importOptions"): how the styles of a placed text file meet the document's; OK
// places the file with them.
#include "ui/dialogs/import_options.hpp"

#include <utility>

#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"

namespace qv::ui::dialogs {

namespace {

struct ImportOptionsFields {
  static constexpr Text path{"path"};
  static constexpr Flag remove_styles{"removeStyles"};
  static constexpr Text style_conflicts{"styleConflicts"};
  static constexpr Json map{"map"};  // the style map as given, an empty object when missing
};

}  // namespace

Result confirm_import_options(DesignApp& app, Dialog& d) {
  using F = ImportOptionsFields;
  json::Object args;
  args.insert_or_assign("path", F::path(d));
  args.insert_or_assign("removeStyles", F::remove_styles(d));
  args.insert_or_assign("styleConflicts", F::style_conflicts(d));
  const json::Value* map = F::map(d);
  args.insert_or_assign("styleMap", map ? *map : json::Value(json::Object()));
  return app.open_file("file.place", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs

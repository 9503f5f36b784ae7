// Object Layer Options ("layerOptions"): which layers of a placed PDF show, one check box per layer
// the query listed. The list is kept as the query gave it; a box changes only its layer's "visible".
#include "ui/dialogs/layer_options.hpp"

#include <optional>
#include <string>
#include <utility>

#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct LayerOptionsFields {
  static constexpr Json layers{"layers"};  // [{"name", "visible", …}] as the query gave them
};

}  // namespace

void layer_options(CommandContext app, Context& ctx, Dialog& d) {
  using F = LayerOptionsFields;
  const json::Value* field = F::layers(d);
  const json::Array* layers = field ? field->if_array() : nullptr;
  if (layers == nullptr) d.set(F::layers, json::Value(json::Array{}));  // the list OK reads
  if (layers == nullptr || layers->empty()) {
    grid::label(ctx, std::string(i18n::tr(app.ui_state.language, "This PDF has no layers.")));
    return;
  }
  std::optional<std::pair<std::size_t, bool>> toggled;
  for (std::size_t i = 0; i < layers->size(); ++i) {
    const json::Value& layer = (*layers)[i];
    const json::Value* name = layer.find("name");
    const json::Value* visible = layer.find("visible");
    const bool on = !(visible && visible->as_bool() == false);
    const std::string caption(name && name->as_string() ? *name->as_string() : std::string_view());
    if (check_box(ctx, caption, "layer" + std::to_string(i), on)) toggled = {i, !on};
  }
  if (!toggled) return;
  // Only "visible" changes: the other members stay as the query gave them. An element that is
  // neither an object nor null cannot hold it and stays as it is.
  json::Array next = *layers;
  json::Value& layer = next[toggled->first];
  if (layer.is_null()) layer = json::Value(json::Object());
  if (json::Object* o = layer.if_object()) {
    o->insert_or_assign("visible", json::Value(toggled->second));
    d.set(F::layers, json::Value(std::move(next)));
  }
}

// The names of the layers the person left unticked, as the query gave them.
Result confirm_layer_options(CommandContext app, Dialog& d) {
  json::Array hidden;
  const json::Value* layers = LayerOptionsFields::layers(d);
  if (const json::Array* list = layers ? layers->if_array() : nullptr) {
    for (const json::Value& layer : *list) {
      if (layer.if_object() == nullptr) continue;
      const json::Value* visible = layer.find("visible");
      if (visible == nullptr || visible->as_bool() != false) continue;
      const json::Value* name = layer.find("name");
      hidden.push_back(name ? *name : json::Value());
    }
  }
  json::Object args;
  args.insert_or_assign("hidden", json::Value(std::move(hidden)));
  return app.run("object.layerOptions", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs

// The fill and stroke commands of the tool bar's proxy, which the single-key shortcuts reach too:
// each goes to the selected text or to the selected objects, as panels::colors_affect_text says; and
// the proxy's choice of which of the two is in front.
#include "ui/panels/color_target.hpp"
#include "ui/toolbar/toolbar.hpp"

namespace qv::ui::toolbar {

std::expected<json::Value, std::string> default_fill_stroke(CommandContext app) {
  if (!panels::colors_affect_text(app.session(), app.ui_state)) return app.run("object.defaultFillStroke", json::Value(json::Object()));
  json::Object attrs;
  attrs.insert_or_assign("fill", json::Value("[Black]"));
  attrs.insert_or_assign("fillTint", json::Value(1.0));
  attrs.insert_or_assign("stroke", json::Value("[None]"));
  attrs.insert_or_assign("strokeTint", json::Value(1.0));
  json::Object args;
  args.insert_or_assign("attrs", json::Value(std::move(attrs)));
  return app.run("type.char", json::Value(std::move(args)));
}

std::expected<json::Value, std::string> swap_fill_stroke(CommandContext app) {
  return app.run(panels::colors_affect_text(app.session(), app.ui_state) ? "type.swapFillStroke" : "object.swapFillStroke",
                 json::Value(json::Object()));
}

json::Value toggle_fill_stroke(CommandContext app) {
  app.ui_state.stroke_front = !app.ui_state.stroke_front;
  json::Object answer;
  answer.insert_or_assign("strokeFront", json::Value(app.ui_state.stroke_front));
  return json::Value(std::move(answer));
}

}  // namespace qv::ui::toolbar

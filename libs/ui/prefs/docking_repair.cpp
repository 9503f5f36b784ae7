#include "ui/prefs/docking_repair.hpp"

#include <string>
#include <vector>

#include "dock/json.hpp"

namespace qv::ui::prefs {

void recover_docking(json::Value& value) {
  json::Object* o = value.if_object();
  if (o == nullptr) return;
  if (const json::Value* layout = o->find("docking")) {
    if (!json::read<docking::model::Layout<std::string>>(*layout)) o->erase("docking");
  }
  json::Value* hidden = o->find("dockingHidden");
  if (hidden == nullptr) return;
  json::Object* places = hidden->if_object();
  if (places == nullptr) {
    o->erase("dockingHidden");
    return;
  }
  // Members are held in key order, so this visits the panels in the byte order of their ids.
  std::vector<std::string> unreadable;
  for (const json::Member& m : places->members()) {
    if (!json::read<docking::model::Location<std::string>>(m.value)) unreadable.emplace_back(m.key);
  }
  for (const std::string& key : unreadable) places->erase(key);
}

}  // namespace qv::ui::prefs

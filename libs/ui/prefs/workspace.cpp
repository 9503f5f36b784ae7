/*
 * Maps a saved workspace to and from JSON through one field record, to which the codec's two
 * functions delegate.
 */
#include "ui/prefs/workspace.hpp"

namespace qv::json {

namespace {

using ui::SavedWorkspace;

// Two members are std::optional yet listed differently: taskBarPin uses field and so is written as
// null when unset, docking uses optional_field and is left out. The when_empty predicate does the
// same for an empty dockingHidden.
constexpr auto workspace_record = record<SavedWorkspace>(
    "SavedWorkspace", field<&SavedWorkspace::name>("name"), field<&SavedWorkspace::control_bar>("controlBar"),
    field<&SavedWorkspace::task_bar>("taskBar"), field<&SavedWorkspace::task_bar_pin>("taskBarPin"),
    field<&SavedWorkspace::tools_double_column>("toolsDoubleColumn"), field<&SavedWorkspace::dock_tab>("dockTab"),
    field<&SavedWorkspace::dock_expanded>("dockExpanded"), field<&SavedWorkspace::open_panel>("openPanel"),
    field<&SavedWorkspace::floating>("floating"), optional_field<&SavedWorkspace::docking>("docking"),
    field<&SavedWorkspace::docking_hidden>("dockingHidden", when_empty<&SavedWorkspace::docking_hidden>));

}  // namespace

Result<SavedWorkspace> Codec<SavedWorkspace>::read(const Value& v, Setting s) { return workspace_record.read(v, s); }
void Codec<SavedWorkspace>::write(Writer& w, const SavedWorkspace& x) { workspace_record.write(w, x); }

}  // namespace qv::json

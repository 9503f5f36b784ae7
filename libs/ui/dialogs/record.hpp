#pragma once
// The one open modal dialog's record: its id and its fields. Every dialog of the application is this
// record with other ids and fields; none has a record type of its own, so the control server can
// open, fill and confirm any of them by id and field name. The interface state holds it
// (UiState::dialog).
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qv::ui {

// The open dialog: its id and its fields, kept in the byte order of their names. Every read below
// looks a field up by exact name and never fails: a missing field or a value of another kind reads
// as false, none or the text given. A dialog's own file names the fields it reads once
// (dialogs/fields.hpp), so that its body does not spell them at every use.
struct Dialog {
  std::string id;
  json::Object fields;
  // Whether the dialog is still to give its first editable field the keyboard, as a desktop dialog
  // does when it opens: true for every dialog made, cleared by the host after the first frame that
  // draws its body (dialogs::take_first_focus). It is no field: the JSON form and the control
  // server's views leave it out. A dialog put back after a failed OK sets it again.
  bool focus_first = true;

  // A dialog with the constant defaults of its id under the given fields (an object; any other value
  // gives none), a given field always winning, then the rewrites some ids make ("frameSize" widths
  // in points become picas, "footnoteOptions" spreads its "rule" into "rule." fields, the style
  // options start on "general"). Both are the id's entry of the dialog table. The fields are taken
  // as given, not copied again: pass a value the caller is done with by move.
  static Dialog new_(std::string id, json::Value fields = {});

  const json::Value* field(std::string_view key) const { return fields.find(key); }
  // True only for the JSON boolean true.
  bool b(std::string_view key) const;
  // A JSON number, or a string that reads as a decimal number once trimmed of white space; none for
  // anything else and for values that are not finite.
  std::optional<double> n(std::string_view key) const;
  // A length in points: a JSON number as points, a string as typed measure text in which a bare
  // number is picas (m) or points (pt); none when it does not read or is not finite.
  std::optional<double> m(std::string_view key) const;
  std::optional<double> pt(std::string_view key) const;
  // A string unchanged, any other value its compact JSON text, a missing field the empty text.
  std::string s(std::string_view key) const;
  // Stores the value as given. True when the Find/Change dialog's search changed its kind or its
  // story, so that a remembered find position no longer applies.
  bool set_field(std::string_view key, json::Value value);
  void set(std::string_view key, json::Value value) { fields.insert_or_assign(key, std::move(value)); }
  // {"fields", "id"}: an object keeps its keys in byte order.
  json::Value to_json() const;
};

}  // namespace qv::ui

#pragma once
// Generate QR Code ("qrCode"): the kind of code, the texts it encodes for that kind and its colour.
//
// Generate QR Code (the kind of code and its texts, kept when the kind changes; placed on the page in view
// when nothing is selected; a selection that cannot take a code brings the dialog back with the reason),
// Create Table, Polygon Settings, Ruby, Frame Fitting Options (fitting, reference point, crop) and Object
// Layer Options show their own fields and OK runs their command.
#include <string_view>

#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// A web hyperlink to "https://" in [Black].
void seed_qr_code(Dialog& dialog);
// The body. Texts typed for another kind stay in the dialog; OK sends every field.
void qr_code(CommandContext app, Context& ctx, Dialog& dialog);
// The kind of code its face shows: "type" when it is one of the five kinds, else "url".
std::string_view shown_qr_type(const Dialog& dialog);
// OK: "object.qrCode" with every field but the interface's own and the kind shown, on the page in
// view when nothing is selected. A refusal brings the dialog back as typed, the error in the status
// line.
Result confirm_qr_code(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs

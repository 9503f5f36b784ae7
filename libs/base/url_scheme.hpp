#pragma once
// Addresses a link may never carry. A document from elsewhere (an IDML, DOCX or EPUB file) can hold
// a link whose address is a script, and a reader or browser would run it on a click: every writer of
// links (PDF, EPUB, HTML) asks here, so that what counts as a script address cannot drift between them.
#include <optional>
#include <string>
#include <string_view>

namespace qv::url {

// The scheme of an address that is never written ("javascript", "vbscript" or "data", in lower
// case), read as a browser reads it: after leading spaces and control characters, with tabs and line
// breaks inside it ignored, letters in any case. None for every other address, and for one with no
// colon (a relative address).
std::optional<std::string> refused_scheme(std::string_view address);

}  // namespace qv::url

// The library file's reader with any bytes: a text either reads as a library or gives a message, and a
// library it reads writes back as a text that reads as the same entries.
#include <cstdlib>
#include <string_view>

#include "engine/library/commands.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(library_file) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto library = qv::cmd::library::parse_file(text);
  if (!library) {
    if (library.error().empty()) std::abort();
    return;
  }
  const auto written = qv::cmd::library::file_text(*library);
  if (!written) std::abort();
  const auto again = qv::cmd::library::parse_file(*written);
  if (!again || again->items != library->items) std::abort();
}

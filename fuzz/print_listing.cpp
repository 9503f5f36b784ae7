// What the spooler's tools print, as any bytes: the listing and destinations texts split at the first
// NUL, and lp's reply. Every printer has a name without white space, no name twice among those the
// destinations add, and at most one line's worth of default; the reply is trimmed text.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "print/print.hpp"

QV_FUZZ_TARGET(print_listing) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t nul = bytes.find('\0');
  const std::string_view listing = bytes.substr(0, nul);
  const std::optional<std::string_view> destinations =
      nul == std::string_view::npos ? std::nullopt : std::optional(bytes.substr(nul + 1));
  const auto printers = qv::print::printers_parsed(listing, destinations);
  const auto from_listing = qv::print::printers_parsed(listing, std::nullopt);
  if (printers.size() < from_listing.size() || !std::equal(from_listing.begin(), from_listing.end(), printers.begin())) {
    std::abort();
  }
  const auto default_name = qv::print::default_destination(listing);
  std::set<std::string> added;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    const qv::print::Printer& p = printers[i];
    if (p.name.empty()) std::abort();
    if (p.is_default != (default_name && *default_name == p.name)) std::abort();
    if (i >= from_listing.size()) {
      if (!added.insert(p.name).second) std::abort();
      if (std::any_of(from_listing.begin(), from_listing.end(), [&](const auto& q) { return q.name == p.name; })) {
        std::abort();
      }
    } else if (p.name.find_first_of(" \t\r\n\v\f") != std::string::npos) {
      std::abort();
    }
  }
  const std::string reply = qv::print::job_message(bytes);
  if (!reply.empty() && (reply.front() == ' ' || reply.back() == ' ' || reply.back() == '\n')) std::abort();
}

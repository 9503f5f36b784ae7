#pragma once
// The values of text variables that do not depend on layout. The variables themselves are records of
// the document (TextVariable); Document::variable_value turns one into its text.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::vars {

// A variable's value as it stands inside a line of another file's text: its line breaks (line feeds
// and U+2028) as spaces, and the marker characters it may hold (U+E000 to U+E1FF) left out, as they
// are this program's and no reader's.
std::string inline_text(std::string_view value);

// `seconds` since 1970-01-01 00:00:00 UTC written with a date pattern such as "MM/dd/yy" or
// "MMMM d, yyyy h:mm aa". The pattern comes from documents, so it is read here token by token and is
// never handed to strftime or printf as a format.
//
// A token is a run of one ASCII letter:
//   y     the year: two digits for "yy", else the whole year padded with zeros to the run's length
//   M     the month: 1 or 2 letters the number (padded to 2 for "MM"), 3 the short English name
//         ("Feb"), 4 or more the full name ("February")
//   d     the day of the month          E    3 or fewer the short day name ("Mon"), 4 or more the full
//   H     the hour 0-23                 h    the hour 1-12
//   m     the minute                    s    the second
//   a     "AM" or "PM", whatever the run's length
// Numbers are padded with zeros to the run's length. Text between single quotes is copied as it
// stands ('' is one quote, inside quotes or out); every other character, other letters included, is
// copied unchanged. Dates use the proleptic Gregorian calendar in UTC; times before year -32767 or
// after 32767 are taken as the first or last second of that range. Never fails.
std::string format_date(std::int64_t seconds, std::string_view pattern);

}  // namespace qv::vars

#pragma once
// The messages a person reads in the status bar and in alerts, shown in the interface language. The
// engine and the interface write them in English, most from a few stable forms with a command's or a
// file's name, a count or a reason in them; each form is translated with its placeholders and filled
// in again, a reason in turn looked up as a message of its own. Names, paths and counts are shown as
// they were written: user data is never translated.
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui::chrome {

// The message in the language: the whole message's translation when it has one, else the
// translation of the first form it fits, else the message as it is.
std::string shown_message(std::string_view language, std::string_view message);
// Each line of the text as a message of its own: what an alert lists one a line (an import's
// warnings).
std::string shown_lines(std::string_view language, std::string_view text);
// The texts shown_message looks up in the tables for a message besides its forms: the message itself
// when it is whole or fits no form, else the reasons in the form it fits, looked into in turn.
std::vector<std::string> message_texts(std::string_view message);
// The words every notation of a JSON read's refusal is shown in ("whole number {number}" for
// "integer `7`"), for the translation check.
std::vector<std::string_view> notation_words();
// The names the last, most general form ("{name}: {reason}") took in the message, shown as written: a
// file's or a script's name, or an English prefix no form of its own translates.
std::vector<std::string> message_names(std::string_view message);

}  // namespace qv::ui::chrome

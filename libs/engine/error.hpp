#pragma once
// EngineError, the error of every engine command, and the texts users and control clients read for
// it. Each kind fills its display text from the command name and one further text:
//
//   UnknownCommand  "unknown command `{name}`"
//   Unavailable     "command `{name}` is not available right now: {refusal}"
//   BadParams       "invalid parameters for `{name}`: {message}"
//   NoDocument      "no active document"
//   Internal        "internal error in `{name}` (the document was kept as it was): {fault}"
//   Doc             "{message}" (a document-model error's own message, or the handler's)
//
// The display text is always valid UTF-8: bytes of the name or text that are not show as U+FFFD.
#include <cstdint>
#include <expected>
#include <string>

namespace qv {

struct DocError;

struct EngineError {
  enum class Kind : std::uint8_t { UnknownCommand, Unavailable, BadParams, NoDocument, Doc, Internal };

  Kind kind = Kind::NoDocument;
  std::string command;  // the command name; empty for NoDocument and Doc
  std::string text;     // the refusal, message or fault; empty for UnknownCommand and NoDocument

  static EngineError unknown_command(std::string name) { return {Kind::UnknownCommand, std::move(name), {}}; }
  static EngineError unavailable(std::string name, std::string refusal) {
    return {Kind::Unavailable, std::move(name), std::move(refusal)};
  }
  static EngineError bad_params(std::string name, std::string message) {
    return {Kind::BadParams, std::move(name), std::move(message)};
  }
  static EngineError no_document() { return {Kind::NoDocument, {}, {}}; }
  static EngineError doc(std::string message) { return {Kind::Doc, {}, std::move(message)}; }
  static EngineError internal(std::string name, std::string fault) {
    return {Kind::Internal, std::move(name), std::move(fault)};
  }
  // A document-model error becomes Doc with the document error's own message.
  static EngineError from(const DocError& e);

  // The display text of the table above.
  std::string message() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;
};

template <typename T>
using EngineResult = std::expected<T, EngineError>;

}  // namespace qv

// Creating and editing paragraph and character styles: "style.paragraph.create",
// "style.character.create", "style.paragraph.edit" and "style.character.edit".
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/style/unique_name.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kCreatePara = "style.paragraph.create";
constexpr std::string_view kCreateChar = "style.character.create";
constexpr std::string_view kEditPara = "style.paragraph.edit";
constexpr std::string_view kEditChar = "style.character.edit";
// Refused attributes are reported under this name, whichever command read them.
constexpr std::string_view kAttrs = "style";

const json::Object* object_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->if_object() : nullptr;
}

bool true_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v && v->as_bool() == true;
}

// The entries of an attribute object laid into a fresh set one by one, in key order; the first refusal
// is the command's error.
template <typename Set>
EngineResult<Set> read_attrs(const json::Object* object) {
  Set set;
  if (!object) return set;
  for (const json::Member& m : *object) {
    if (attrs::SetResult r = set.set_json(m.key, m.value); !r) return std::unexpected(bad(kAttrs, r.error()));
  }
  return set;
}

// Whether following basedOn from the style named `start` reaches a style named `target`: the whole
// chain, however long, ending at a style without a parent, a name no style has, or a repeat. (The
// resolution stops after 32 styles; a cycle check that stopped there too would let a longer chain be
// closed into a loop.)
template <typename Find>
bool chain_reaches(std::string_view start, std::string_view target, Find find) {
  std::unordered_set<std::string_view> seen;
  std::string_view at = start;
  while (true) {
    if (at == target) return true;
    const auto* style = find(at);
    if (!style || !style->based_on || !seen.insert(at).second) return false;
    at = *style->based_on;
  }
}

EngineError cycle(std::string_view command) { return bad(command, "based-on would create a cycle"); }

// The resolved set a selection attributes answer holds under `key`, as the sparse set of all its
// attributes; none when the member is missing or does not read.
template <typename Props>
std::optional<decltype(Props::common({}))> captured(const json::Value& answer, std::string_view key) {
  const json::Value* v = answer.find(key);
  if (!v) return std::nullopt;
  json::Result<Props> props = Props::deserialize(*v);
  if (!props) return std::nullopt;
  const Props* sets[] = {&*props};
  return Props::common(sets);
}

}  // namespace

EngineResult<json::Value> create_para(Session& session, const json::Value& params) {
  const std::string wanted = str_param(params, "name").value_or("Paragraph Style 1");
  EngineResult<attrs::ParaAttrs> para = read_attrs<attrs::ParaAttrs>(object_param(params, "para"));
  if (!para) return std::unexpected(std::move(para.error()));
  EngineResult<attrs::CharAttrs> chars = read_attrs<attrs::CharAttrs>(object_param(params, "chars"));
  if (!chars) return std::unexpected(std::move(chars.error()));

  if (true_param(params, "fromSelection")) {
    const EngineResult<json::Value> answer = session.execute("type.selectionAttrs", json::Value(json::Object()));
    if (answer && !answer->is_null()) {
      if (auto base = captured<attrs::ParaProps>(*answer, "para")) {
        base->merge(*para);
        *para = std::move(*base);
      }
      // The answer names the character set "char"; "chars" is read first, as the interface names it.
      auto base = captured<attrs::CharProps>(*answer, "chars");
      if (!base) base = captured<attrs::CharProps>(*answer, "char");
      if (base) {
        base->merge(*chars);
        *chars = std::move(*base);
      }
    }
  }

  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (EngineResult<void> fill = text::validate_char_fill(d->document->swatches, *chars, kCreatePara); !fill) {
    return std::unexpected(std::move(fill.error()));
  }
  const std::optional<std::string> based_on = str_param(params, "basedOn");
  const std::optional<std::string> next_style = str_param(params, "nextStyle");

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& read = doc.styles_or_default();
    std::string name = unique_name(read.paragraph, wanted);
    if (based_on && !read.para(*based_on)) return std::unexpected(bad(kCreatePara, "no style `" + *based_on + "`"));
    styles::ParagraphStyle style;
    style.name = name;
    style.based_on = based_on;
    style.next_style = next_style;
    style.para = std::move(*para);
    style.chars = std::move(*chars);
    doc.styles_mut().paragraph.push_back(std::move(style));
    json::Object out;
    out.insert_or_assign("name", json::Value(std::move(name)));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> create_char(Session& session, const json::Value& params) {
  const std::string wanted = str_param(params, "name").value_or("Character Style 1");
  const json::Object* given = object_param(params, "chars");
  EngineResult<attrs::CharAttrs> chars = read_attrs<attrs::CharAttrs>(given);
  if (!chars) return std::unexpected(std::move(chars.error()));

  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Only the explicit attributes are checked: captured ones are already in the text.
  if (EngineResult<void> fill = text::validate_char_fill(d->document->swatches, *chars, kCreateChar); !fill) {
    return std::unexpected(std::move(fill.error()));
  }

  if (true_param(params, "fromSelection")) {
    const std::vector<text::FormatTarget> targets = text::format_targets(session);
    if (!targets.empty()) {
      EngineResult<CharFormat> format = text::effective_char_format(session, targets.front());
      if (!format) return std::unexpected(std::move(format.error()));
      attrs::CharAttrs set = d->document->styles_or_default().char_style_attrs(format->style);
      set.merge(format->over);
      if (given) {
        for (const json::Member& m : *given) {
          if (attrs::SetResult r = set.set_json(m.key, m.value); !r) return std::unexpected(bad(kAttrs, r.error()));
        }
      }
      *chars = std::move(set);
    }
  }

  std::optional<std::string> based_on = str_param(params, "basedOn");
  if (based_on == styles::no_character_style) based_on.reset();

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& read = doc.styles_or_default();
    if (based_on && !read.char_style(*based_on)) {
      return std::unexpected(bad(kCreateChar, "no character style `" + *based_on + "`"));
    }
    std::string name = unique_name(read.character, wanted);
    styles::CharacterStyle style;
    style.name = name;
    style.based_on = based_on;
    style.chars = std::move(*chars);
    doc.styles_mut().character.push_back(std::move(style));
    json::Object out;
    out.insert_or_assign("name", json::Value(std::move(name)));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> edit_para(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kEditPara, "missing name"));
  EngineResult<attrs::CharAttrs> chars = read_attrs<attrs::CharAttrs>(object_param(params, "chars"));
  if (!chars) return std::unexpected(std::move(chars.error()));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (EngineResult<void> fill = text::validate_char_fill(d->document->swatches, *chars, kEditPara); !fill) {
    return std::unexpected(std::move(fill.error()));
  }
  std::optional<std::string> rename = str_param(params, "rename");
  if (rename == *name) rename.reset();
  const json::Value* based_on = params.find("basedOn");
  const json::Value* next_style = params.find("nextStyle");
  const json::Object* para_given = object_param(params, "para");

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& read = doc.styles_or_default();
    if (const std::optional<std::string_view> parent = based_on ? based_on->as_string() : std::nullopt) {
      if (chain_reaches(*parent, *name, [&](std::string_view n) { return read.para(n); })) {
        return std::unexpected(cycle(kEditPara));
      }
    }
    // A partial rule is completed from the rule the style resolves to now.
    const styles::ResolvedPara resolved = read.resolve_para_style(*name);
    attrs::ParaAttrs para;
    if (para_given) {
      for (const json::Member& m : *para_given) {
        if (attrs::SetResult r = para.set_json_over(m.key, m.value, resolved.para); !r) {
          return std::unexpected(bad(kAttrs, r.error()));
        }
      }
    }
    if (!read.para(*name)) return std::unexpected(bad(kEditPara, "no style `" + *name + "`"));
    // A rename keeps the names of the list unique, and the built-in names in place: new paragraphs and
    // the rest of the program name "[Basic Paragraph]" and "[No Paragraph Style]".
    if (rename) {
      if (name->starts_with('[')) return std::unexpected(bad(kEditPara, "built-in styles can't be renamed"));
      if (rename->empty() || rename->starts_with('[') || read.para(*rename)) {
        return std::unexpected(bad(kEditPara, "can't rename to `" + *rename + "`"));
      }
    }
    styles::ParagraphStyle& style = *doc.styles_mut().para_mut(*name);
    style.para.merge(para);
    style.chars.merge(*chars);
    if (based_on && based_on->is_null()) style.based_on.reset();
    if (const std::optional<std::string_view> parent = based_on ? based_on->as_string() : std::nullopt) {
      style.based_on = std::string(*parent);
    }
    // The notation promises `nextStyle`: a string sets it (unchecked, as on creation), null clears it.
    if (next_style && next_style->is_null()) style.next_style.reset();
    if (const std::optional<std::string_view> next = next_style ? next_style->as_string() : std::nullopt) {
      style.next_style = std::string(*next);
    }
    if (rename) rename_style(doc, StyleKind::paragraph, *name, *rename);
    return json::Value();
  });
}

EngineResult<json::Value> edit_char(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kEditChar, "missing name"));
  if (*name == styles::no_character_style) return std::unexpected(bad(kEditChar, "[None] can't be edited"));
  const json::Object* given = object_param(params, "chars");
  EngineResult<attrs::CharAttrs> chars = read_attrs<attrs::CharAttrs>(given);
  if (!chars) return std::unexpected(std::move(chars.error()));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (EngineResult<void> fill = text::validate_char_fill(d->document->swatches, *chars, kEditChar); !fill) {
    return std::unexpected(std::move(fill.error()));
  }
  std::vector<std::string> cleared;
  if (given) {
    for (const json::Member& m : *given) {
      if (m.value.is_null()) cleared.push_back(m.key.str());
    }
  }
  // A new name other than the current one, trimmed.
  std::optional<std::string> rename;
  if (const std::optional<std::string> wanted = str_param(params, "rename"); wanted && *wanted != *name) {
    rename = std::string(utf8::trim_white_space(*wanted));
  }
  // Absent: the parent stays; none (null or "[None]"): no parent; else the new parent.
  std::optional<std::optional<std::string>> parent;
  if (const json::Value* v = params.find("basedOn")) {
    if (v->is_null()) {
      parent.emplace();
    } else if (const std::optional<std::string_view> s = v->as_string()) {
      parent.emplace(*s == styles::no_character_style ? std::nullopt : std::optional<std::string>(*s));
    } else {
      return std::unexpected(bad(kEditChar, "`basedOn` is a style name or null"));
    }
  }

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& read = doc.styles_or_default();
    if (parent && *parent) {
      const std::string& p = **parent;
      if (!read.char_style(p)) return std::unexpected(bad(kEditChar, "no character style `" + p + "`"));
      if (chain_reaches(p, *name, [&](std::string_view n) { return read.char_style(n); })) {
        return std::unexpected(cycle(kEditChar));
      }
    }
    if (rename && (rename->empty() || rename->starts_with('[') || read.char_style(*rename))) {
      return std::unexpected(bad(kEditChar, "can't rename to `" + *rename + "`"));
    }
    if (!read.char_style(*name)) return std::unexpected(bad(kEditChar, "no character style `" + *name + "`"));
    styles::CharacterStyle& style = *doc.styles_mut().char_style_mut(*name);
    style.chars.merge(*chars);
    for (const std::string& key : cleared) {
      if (attrs::SetResult r = style.chars.set_json(key, json::Value()); !r) {
        return std::unexpected(bad(kEditChar, r.error()));
      }
    }
    if (parent) style.based_on = *parent;
    if (rename) rename_style(doc, StyleKind::character, *name, *rename);
    return json::Value();
  });
}

}  // namespace qv::cmd::style

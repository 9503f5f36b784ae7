/*
 * Reads and writes a text variable as one flat JSON object, with the keys of its kind beside its
 * own. Reading first walks the members for the variable's texts and notes where the type is, then
 * resolves the type to an index and lets that kind's record read the same members. That index has
 * to mean the same in the name table, the enumeration and the variant: reading casts it to the
 * enumeration, and writing looks up the name by the variant's position.
 */
#include "format/text_variables.hpp"

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "format/enums.hpp"

namespace qv::json {

namespace {

using Kind = VarKind::Kind;

// In the order of VarKind::Kind: a kind's number in a file is its place here.
constexpr auto variable_kind_names = std::to_array<std::string_view>({"custom", "lastPageNumber", "chapterNumber", "fileName",
                                                             "creationDate", "modificationDate", "outputDate",
                                                             "runningHeader"});

constexpr auto variable_custom_record =
    struct_variant<VarKind::Custom>("VarKind::Custom", required_field<&VarKind::Custom::text>("text"));
constexpr auto last_page_record = struct_variant<VarKind::LastPageNumber>(
    "VarKind::LastPageNumber", field<&VarKind::LastPageNumber::section>("section"));
constexpr auto file_name_record =
    struct_variant<VarKind::FileName>("VarKind::FileName", field<&VarKind::FileName::extension>("extension"));
constexpr auto creation_record = struct_variant<VarKind::CreationDate>(
    "VarKind::CreationDate", required_field<&VarKind::CreationDate::format>("format"));
constexpr auto modification_record = struct_variant<VarKind::ModificationDate>(
    "VarKind::ModificationDate", required_field<&VarKind::ModificationDate::format>("format"));
constexpr auto output_record = struct_variant<VarKind::OutputDate>(
    "VarKind::OutputDate", required_field<&VarKind::OutputDate::format>("format"));
constexpr auto running_header_record = struct_variant<VarKind::RunningHeader>(
    "VarKind::RunningHeader", required_field<&VarKind::RunningHeader::style>("style"),
    field<&VarKind::RunningHeader::use>("use"), field<&VarKind::RunningHeader::character>("character"));

// The kind's keys from the variable's object ("type" and the variable's own keys are not theirs).
Result<VarKind> read_kind(std::size_t kind, const Source& rest) {
  switch (static_cast<Kind>(kind)) {
    case Kind::custom: return read_struct_variant<VarKind>(variable_custom_record, rest);
    case Kind::lastPageNumber: return read_struct_variant<VarKind>(last_page_record, rest);
    case Kind::chapterNumber: return VarKind(VarKind::ChapterNumber{});  // takes any content
    case Kind::fileName: return read_struct_variant<VarKind>(file_name_record, rest);
    case Kind::creationDate: return read_struct_variant<VarKind>(creation_record, rest);
    case Kind::modificationDate: return read_struct_variant<VarKind>(modification_record, rest);
    case Kind::outputDate: return read_struct_variant<VarKind>(output_record, rest);
    case Kind::runningHeader: return read_struct_variant<VarKind>(running_header_record, rest);
  }
  return std::unexpected(Error{"text variable kind out of range"});  // read_identifier gives only the eight
}

// Reads one of "name", "before" and "after".
Result<void> read_text_member(std::string& into, const Value& v) {
  // The target is assigned only once the string has been read, so on failure it keeps its earlier
  // value.
  auto text = read_string(v);
  if (!text) return std::unexpected(std::move(text.error()));
  into = std::move(*text);
  return {};
}

}  // namespace

Result<TextVariable> Codec<TextVariable>::read(const Value& v, Setting) {
  const Object* o = v.if_object();
  if (!o) return std::unexpected(invalid_type(v, "struct TextVariable"));
  TextVariable var;
  // Kept apart from the string because an empty name is allowed: "name": "" must not be reported
  // as missing.
  bool has_name = false;
  // Points into the object being read, so it is good only as long as that value is left unchanged.
  const Value* type = nullptr;
  for (const Member& m : o->members()) {
    // Starts out as success, so "type" and keys not known here pass the check at the end of the
    // loop.
    Result<void> r;
    if (m.key == "name") {
      r = read_text_member(var.name, m.value);
      has_name = true;
    } else if (m.key == "before") {
      r = read_text_member(var.before, m.value);
    } else if (m.key == "after") {
      r = read_text_member(var.after, m.value);
    } else if (m.key == "type") {
      // Only noted, since the kind's keys may stand before or after it.
      type = &m.value;
    }
    // A text of the wrong type ends the read here, before any missing key is reported.
    if (!r) return std::unexpected(std::move(r.error()));
  }
  if (!has_name) return std::unexpected(missing_field("name"));
  if (!type) return std::unexpected(missing_field("type"));
  // The kind's members were set aside whole: they are read as buffered content.
  auto kind = read_identifier(*type, variable_kind_names, Setting::buffered);
  if (!kind) return std::unexpected(std::move(kind.error()));
  // For "creationDate" the index is 4, which selects the record requiring "format". The record
  // gets the variable's own members too and drops them as unknown keys.
  auto value = read_kind(*kind, Source::object(o->members(), "type"));
  if (!value) return std::unexpected(std::move(value.error()));
  var.kind = std::move(*value);
  return var;
}

void Codec<TextVariable>::write(Writer& w, const TextVariable& var) {
  const std::size_t i = var.kind.value.index();
  // A valueless variant has the index variant_npos, the largest std::size_t, so this one
  // comparison catches it. It has to come before the table lookup and std::visit, which would
  // throw, and before anything is written.
  if (i >= variable_kind_names.size()) {  // valueless after a failed assignment
    w.refuse("a text variable without a kind has no JSON form");
    return;
  }
  w.begin_object();
  w.key("name");
  w.string(var.name);
  w.key("type");
  w.string(variable_kind_names[i]);
  std::visit(
      [&](const auto& data) {
        using T = std::remove_cvref_t<decltype(data)>;
        // Each record adds its keys to the object already open. ChapterNumber matches no branch
        // and adds none; a new kind without a branch would compile and lose its keys in the same
        // way.
        if constexpr (std::is_same_v<T, VarKind::Custom>) variable_custom_record.write_members(w, data);
        else if constexpr (std::is_same_v<T, VarKind::LastPageNumber>) last_page_record.write_members(w, data);
        else if constexpr (std::is_same_v<T, VarKind::FileName>) file_name_record.write_members(w, data);
        else if constexpr (std::is_same_v<T, VarKind::CreationDate>) creation_record.write_members(w, data);
        else if constexpr (std::is_same_v<T, VarKind::ModificationDate>) modification_record.write_members(w, data);
        else if constexpr (std::is_same_v<T, VarKind::OutputDate>) output_record.write_members(w, data);
        else if constexpr (std::is_same_v<T, VarKind::RunningHeader>) running_header_record.write_members(w, data);
      },
      var.kind.value);
  // An absent key leaves the text as a new TextVariable has it.
  if (!var.before.empty()) {
    w.key("before");
    w.string(var.before);
  }
  if (!var.after.empty()) {
    w.key("after");
    w.string(var.after);
  }
  w.end_object();
}

}  // namespace qv::json

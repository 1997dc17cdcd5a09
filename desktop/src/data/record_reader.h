// The one set of rules by which the desktop reads every record of the JSON
// documents it carries (the model index, the model document): a record comes
// as an object (keys in any order, unknown keys skipped, a repeated or missing
// required field an error) or as an array of its fields in declared order.
// Errors are values: a text such as "missing field `name` at caps.hp_bmi",
// worded like the messages of the usual Rust readers, so a broken document
// says what is wrong and where.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.h"

namespace qelmor {

// Why a read failed, or none when it succeeded: a present value is a failure.
using MaybeFault = std::optional<std::string>;

#define QELMOR_READ_TRY(expr)                              \
  do {                                                     \
    if (::qelmor::MaybeFault fault_ = (expr)) return fault_; \
  } while (0)

// Where in the document a value stands ("caps.hp_bmi.eq[1]"), built on the way down.
class ReadPath {
 public:
  ReadPath() = default;
  ReadPath member(std::string_view key) const;
  ReadPath element(std::size_t index) const;
  // "{message} at {path}", or the message alone at the top.
  std::string fault(std::string_view message) const;

 private:
  explicit ReadPath(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// How an unexpected value is named in an "invalid type" error: null,
// boolean `true`, integer `5`, floating point `1.5`, string "a", sequence, map.
std::string unexpected_text(const dwem::JsonValue& value);

// "invalid type: {unexpected}, expected {expected}"
std::string invalid_type(const dwem::JsonValue& value, std::string_view expected);

// One field of a record: its name, whether it must be given, and the reader
// of its value (a given value only; defaults are the record's own).
struct RecordField {
  std::string_view name;
  bool required = false;
  std::function<MaybeFault(const dwem::JsonValue&, const ReadPath&)> read;
};

// Reads `value` as the record `record` ("struct CapData") of `fields`, by the
// rules above. The fields not given are left to their defaults.
MaybeFault read_record(const dwem::JsonValue& value, const ReadPath& path, std::string_view record,
                      std::span<const RecordField> fields);

// A text; null is not one.
MaybeFault read_text(const dwem::JsonValue& value, const ReadPath& path, std::string& out);
// A text or null (null leaves `out` none).
MaybeFault read_optional_text(const dwem::JsonValue& value, const ReadPath& path, std::optional<std::string>& out);

// An array whose elements are read in turn by `element`.
MaybeFault read_list(const dwem::JsonValue& value, const ReadPath& path,
                    const std::function<MaybeFault(const dwem::JsonValue&, const ReadPath&)>& element);

// An object of free keys whose values are read in turn by `entry`.
MaybeFault read_map(const dwem::JsonValue& value, const ReadPath& path,
                   const std::function<MaybeFault(const std::string&, const dwem::JsonValue&, const ReadPath&)>& entry);

// An array of exactly `size` elements ("a tuple of size {}"): fewer is an
// invalid length, more is trailing characters. The elements are then read by
// the caller.
MaybeFault check_tuple(const dwem::JsonValue& value, const ReadPath& path, std::size_t size);

// An integer 0 to 255.
MaybeFault read_u8(const dwem::JsonValue& value, const ReadPath& path, int& out);

// Parses a whole document: the JSON reader's own error (with its line and
// column), "trailing characters" after the value, or the nesting limit.
MaybeFault parse_document(std::string_view text, dwem::JsonValue& out);

}  // namespace qelmor

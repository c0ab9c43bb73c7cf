/*
 * Turns typed values into JSON text appended to one string, compact at indent 0 and otherwise
 * broken over lines. WriteValue walks a value by its TypeOps table, recursing through lists,
 * records and pointers, and hands protocol messages to WritePlainMessage, which walks them by
 * reflection instead. That function and WritePlainField call each other for nested messages.
 * Errors travel up as a text, empty meaning success; on failure the output keeps what was already
 * appended, so a caller must discard it, as ToJson does.
 */
#include "corvane/rpc/jsonclient/json_record.h"

#include <cmath>
#include <system_error>

#include "corvane/common/text/base64.h"
#include "corvane/common/text/float_text.h"
#include "corvane/common/text/json_escape.h"

namespace corvane::jsonclient::internal {
namespace {

// Starts a new line and pads it: indent 2 at depth 3 gives 6 blanks. The line break is added even
// for indent 0, so callers check indent first to keep compact output on one line.
void Indent(int indent, int depth, std::string* out) {
  out->push_back('\n');
  out->append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

}  // namespace

bool WriteFloat(double v, std::string* out) {
  if (!std::isfinite(v)) return false;
  text::AppendFloatText(v, text::FloatWidth::k64, out);
  return true;
}

bool ParseFloat(std::string_view text, double* out) {
  // from_chars stops at the first character it cannot use, so "1.5x" is refused by the end check.
  // It also accepts "inf" and "nan", which is why the finite check follows; in that case *out has
  // already been overwritten although the result is false.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && p == text.data() + text.size() && std::isfinite(*out);
}

namespace {

using google::protobuf::FieldDescriptor;

template <typename T>
void AppendNumber(T v, std::string* out) {
  // The longest 64-bit texts, such as -9223372036854775808, take 20 characters, and to_chars adds
  // no terminator, so 24 bytes always suffice and the result needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

// One value of `f` (element `index` when repeated).
std::string WritePlainField(const google::protobuf::Message& m, const FieldDescriptor* f, int index,
                            int indent, int depth, std::string* out) {
  const auto* r = m.GetReflection();
  const bool rep = f->is_repeated();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      AppendNumber(rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f), out);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      AppendNumber(rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f), out);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      AppendNumber(rep ? r->GetRepeatedUInt32(m, f, index) : r->GetUInt32(m, f), out);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      AppendNumber(rep ? r->GetRepeatedUInt64(m, f, index) : r->GetUInt64(m, f), out);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      // The enum is read as its number, not its descriptor, so a number the schema does not name
      // can still be written.
      AppendNumber(rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f), out);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      out->append((rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f)) ? "true" : "false");
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
      double v = f->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE
                     ? (rep ? r->GetRepeatedDouble(m, f, index) : r->GetDouble(m, f))
                     : (rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f));
      if (!WriteFloat(v, out))
        return "json: unsupported value: " + std::string(f->name()) + " is not finite";
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      // The reference may point into the message or into scratch, so scratch has to live as long
      // as v is used.
      const std::string& v = rep ? r->GetRepeatedStringReference(m, f, index, &scratch)
                                 : r->GetStringReference(m, f, &scratch);
      if (f->type() == FieldDescriptor::TYPE_BYTES) {
        out->push_back('"');
        text::AppendBase64(v, out);
        out->push_back('"');
      } else {
        text::AppendJsonString(v, out);
      }
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // The depth is passed on unchanged: the nested message indents its own members one level
      // deeper and puts its closing brace back at this depth.
      return WritePlainMessage(rep ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f),
                               indent, depth, out);
  }
  return {};
}

}  // namespace

std::string WritePlainMessage(const google::protobuf::Message& m, int indent, int depth,
                              std::string* out) {
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  bool any = false;
  // The opening brace is written only with the first member, later ones get a comma. A message
  // whose fields are all skipped thus reaches the end with `any` false and becomes a plain {} with
  // no line break inside.
  auto member = [&](std::string_view key) {
    out->push_back(any ? ',' : '{');
    any = true;
    if (indent > 0) Indent(indent, depth + 1, out);
    text::AppendJsonString(key, out);
    out->append(indent > 0 ? ": " : ":");
  };
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    // Proto3 optional fields sit in a synthetic oneof, which real_containing_oneof ignores, so
    // they are written as ordinary members below.
    if (const auto* oneof = f->real_containing_oneof()) {
      // The oneof stands where its first member is declared.
      if (oneof->field(0) != f) continue;
      const FieldDescriptor* set = r->GetOneofFieldDescriptor(m, oneof);
      if (set == nullptr) continue;
      member("Value");
      out->push_back('{');
      if (indent > 0) Indent(indent, depth + 2, out);
      text::AppendJsonString(set->name(), out);
      out->append(indent > 0 ? ": " : ":");
      // A set member is written even when it holds zero or an empty text, since which member is
      // set is itself information. With indent 2 at depth 0, "Value" stands at 2 blanks, the
      // member at 4 and the inner closing brace at 2.
      std::string err = WritePlainField(m, set, 0, indent, depth + 2, out);
      if (!err.empty()) return err;
      if (indent > 0) Indent(indent, depth + 1, out);
      out->push_back('}');
      continue;
    }
    if (f->is_repeated()) {
      const int n = r->FieldSize(m, f);
      if (n == 0) continue;
      member(f->name());
      out->push_back('[');
      for (int k = 0; k < n; ++k) {
        if (k > 0) out->push_back(',');
        if (indent > 0) Indent(indent, depth + 2, out);
        std::string err = WritePlainField(m, f, k, indent, depth + 2, out);
        if (!err.empty()) return err;
      }
      if (indent > 0) Indent(indent, depth + 1, out);
      out->push_back(']');
      continue;
    }
    if (!r->HasField(m, f)) continue;  // proto3: zero values are not present
    // A text or bytes field with explicit presence can be set yet empty; it is left out like an
    // unset one. An optional number set to 0 is still written.
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
      std::string scratch;
      if (r->GetStringReference(m, f, &scratch).empty()) continue;
    }
    member(f->name());
    std::string err = WritePlainField(m, f, 0, indent, depth + 1, out);
    if (!err.empty()) return err;
  }
  if (!any) {
    out->append("{}");
    return {};
  }
  if (indent > 0) Indent(indent, depth, out);
  out->push_back('}');
  return {};
}

std::string WriteValue(const TypeOps* ops, const void* value, int indent, int depth,
                       std::string* out) {
  switch (ops->kind) {
    case Kind::kList: {
      // SinkOps fills in neither size nor at, so a ListSink can be read into but must never be
      // passed here.
      const size_t n = ops->size(value);
      if (n == 0) {
        out->append("[]");
        return {};
      }
      if (indent == 0 && ops->elem->kind == Kind::kString) {
        // A list of texts (an address list: a million of them) is sized
        // first, so the text is written in one place instead of copied on
        // as it grows.
        size_t size = out->size() + n + 1;
        // n + 1 counts the two brackets and n - 1 commas, and each text adds its two quotes: "ab"
        // and "c" give 3 + 4 + 3 = 10, the length of ["ab","c"]. Escapes can make the text longer;
        // the string then simply grows.
        for (size_t i = 0; i < n; ++i)
          size += static_cast<const std::string*>(ops->at(value, i))->size() + 2;
        out->reserve(size);
        out->push_back('[');
        for (size_t i = 0; i < n; ++i) {
          if (i > 0) out->push_back(',');
          text::AppendJsonString(*static_cast<const std::string*>(ops->at(value, i)), out);
        }
        out->push_back(']');
        return {};
      }
      out->push_back('[');
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) out->push_back(',');
        if (indent > 0) Indent(indent, depth + 1, out);
        std::string err = WriteValue(ops->elem, ops->at(value, i), indent, depth + 1, out);
        if (!err.empty()) return err;
      }
      if (indent > 0) Indent(indent, depth, out);
      out->push_back(']');
      return {};
    }
    case Kind::kRecord: {
      if (ops->nfields == 0) {
        out->append("{}");
        return {};
      }
      out->push_back('{');
      for (size_t i = 0; i < ops->nfields; ++i) {
        const FieldOps& f = ops->fields[i];
        if (i > 0) out->push_back(',');
        if (indent > 0) Indent(indent, depth + 1, out);
        text::AppendJsonString(f.key, out);
        out->append(indent > 0 ? ": " : ":");
        // Unlike message fields, record fields are written whatever they hold, so zeros and empty
        // lists appear in the output.
        std::string err = WriteValue(f.ops, f.cget(value), indent, depth + 1, out);
        if (!err.empty()) return err;
      }
      if (indent > 0) Indent(indent, depth, out);
      out->push_back('}');
      return {};
    }
    case Kind::kMessage:
      return WritePlainMessage(*static_cast<const google::protobuf::Message*>(value), indent, depth,
                               out);
    case Kind::kPointer: {
      const void* target = ops->deref(value);
      if (target == nullptr) {
        out->append("null");
        return {};
      }
      // A pointer adds no level of its own, so the target is written at the same depth.
      return WriteValue(ops->elem, target, indent, depth, out);
    }
    default:
      // Texts, booleans, numbers and RawJson end here through their own write function. Only the
      // floating-point one can return false, which is why the message speaks of a value that is
      // not finite.
      if (!ops->write(value, out))
        return "json: unsupported value: " + std::string(ops->name) + " that is not finite";
      return {};
  }
}

}  // namespace corvane::jsonclient::internal

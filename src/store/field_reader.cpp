// The field reader of the data files.
#include "store/field_reader.h"

#include "store/number_text.h"

namespace lumvex {
namespace {

constexpr char kEndOfFileMark = 26;

bool AtEnd(const FieldReader& r) {
  return r.pos >= r.data.size();
}
char Peek(const FieldReader& r) {
  return r.data[r.pos];
}

// Blanks before a field; then whether a field can begin at all.
bool BeginField(FieldReader& r) {
  while (!AtEnd(r) && Peek(r) == ' ') ++r.pos;
  return !AtEnd(r) && Peek(r) != kEndOfFileMark;
}

// Takes one CR, together with an LF right after it.
void TakeLineEnd(FieldReader& r) {
  ++r.pos;
  if (!AtEnd(r) && Peek(r) == '\n') ++r.pos;
}

// After a quoted text or a number: blanks, tabs and LFs, then one comma or one line end.
void TakeSeparator(FieldReader& r) {
  while (!AtEnd(r) && (Peek(r) == ' ' || Peek(r) == '\t' || Peek(r) == '\n')) ++r.pos;
  if (AtEnd(r)) return;
  if (Peek(r) == ',') {
    ++r.pos;
  } else if (Peek(r) == '\r') {
    TakeLineEnd(r);
  }
}

}  // namespace

bool ReadTextField(FieldReader& r, std::string& out) {
  if (!BeginField(r)) return false;
  std::string value;
  if (Peek(r) == '"') {
    ++r.pos;
    const size_t close = r.data.find('"', r.pos);
    const size_t end = close == std::string_view::npos ? r.data.size() : close;
    value.assign(r.data.substr(r.pos, end - r.pos));
    r.pos = close == std::string_view::npos ? end : end + 1;
    TakeSeparator(r);
  } else {
    while (!AtEnd(r)) {
      const char c = Peek(r);
      if (c == kEndOfFileMark) break;
      if (c == ',') {
        ++r.pos;
        break;
      }
      if (c == '\r') {
        TakeLineEnd(r);
        break;
      }
      if (c != '\t' && c != '\n') value.push_back(c);
      ++r.pos;
    }
  }
  out = std::move(value);
  return true;
}

bool ReadNumberField(FieldReader& r, float& out) {
  if (!BeginField(r)) return false;
  std::string text;
  while (!AtEnd(r)) {
    const char c = Peek(r);
    if (c == ',' || c == ' ' || c == '\r' || c == kEndOfFileMark) break;
    if (c != '\t' && c != '\n') text.push_back(c);
    ++r.pos;
  }
  out = ReadNumber(text);
  TakeSeparator(r);
  return true;
}

}  // namespace lumvex

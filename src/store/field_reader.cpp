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

// Takes one line end: a CR together with an LF right after it, or an LF alone (the line end
// of files from POSIX editors and tools), so both kinds of file read as the same fields.
void TakeLineEnd(FieldReader& r) {
  const bool cr = Peek(r) == '\r';
  ++r.pos;
  if (cr && !AtEnd(r) && Peek(r) == '\n') ++r.pos;
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// After a quoted text or a number: blanks and tabs, then one comma or one line end. Any other
// byte is left to begin the next field.
void TakeSeparator(FieldReader& r) {
  while (!AtEnd(r) && (Peek(r) == ' ' || Peek(r) == '\t')) ++r.pos;
  if (AtEnd(r)) return;
  if (Peek(r) == ',') {
    ++r.pos;
  } else if (IsLineEnd(Peek(r))) {
    TakeLineEnd(r);
  }
}

}  // namespace

bool ReadTextField(FieldReader& r, std::string& out) {
  if (!BeginField(r)) return false;
  // Tabs mixed with the blanks in front of a text are passed over too, so that a quoted text
  // behind a tab is read as quoted and an unquoted one never begins with a blank.
  while (!AtEnd(r) && (Peek(r) == ' ' || Peek(r) == '\t')) ++r.pos;
  if (!AtEnd(r) && Peek(r) == '"') {
    ++r.pos;
    // A short scan of a short field; the text runs to the end when no quote closes it.
    size_t end = r.pos;
    while (end < r.data.size() && r.data[end] != '"') ++end;
    out.assign(r.data.substr(r.pos, end - r.pos));
    r.pos = end < r.data.size() ? end + 1 : end;
    TakeSeparator(r);
  } else {
    out.clear();
    while (!AtEnd(r)) {
      const char c = Peek(r);
      if (c == kEndOfFileMark) break;
      if (c == ',') {
        ++r.pos;
        break;
      }
      if (IsLineEnd(c)) {
        TakeLineEnd(r);
        break;
      }
      if (c != '\t') out.push_back(c);
      ++r.pos;
    }
  }
  return true;
}

bool ReadNumberField(FieldReader& r, float& out) {
  if (!BeginField(r)) return false;
  std::string text;
  while (!AtEnd(r)) {
    const char c = Peek(r);
    if (c == ',' || c == ' ' || IsLineEnd(c) || c == kEndOfFileMark) break;
    if (c != '\t') text.push_back(c);
    ++r.pos;
  }
  out = ReadNumber(text);
  TakeSeparator(r);
  return true;
}

}  // namespace lumvex

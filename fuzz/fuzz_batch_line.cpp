// Fuzzes the batch-file side of lxcmd without running anything: splitting a file into lines,
// parsing each line, putting parameters in, and the hand-off file as the program writes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "lxcmd/batch_file.h"
#include "lxcmd/batch_line.h"
#include "lxcmd/substitute.h"
#include "lxcmd/words.h"
#include "run/hand_off.h"
#include "ui/field_entry.h"

namespace {

using namespace lxcmd;

constexpr char kEndOfFileMark = '\x1a';

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Undoes QuoteShellWord as /bin/sh reads a word: single-quoted runs, and \' between them.
bool ShellWordValue(std::string_view word, std::string& value) {
  value.clear();
  size_t i = 0;
  bool any = false;
  while (i < word.size()) {
    if (word[i] == '\'') {
      const size_t close = word.find('\'', i + 1);
      if (close == std::string_view::npos) return false;
      value.append(word.substr(i + 1, close - i - 1));
      i = close + 1;
      any = true;
    } else if (word[i] == '\\' && i + 1 < word.size()) {
      value.push_back(word[i + 1]);
      i += 2;
    } else {
      return false;  // a bare character the shell would read on its own terms
    }
  }
  return any;
}

void CheckSplit(std::string_view bytes, const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& line : lines) {
    FUZZ_CHECK(!Contains(line, "\n"));
    FUZZ_CHECK(line.empty() || line.back() != '\r');
    FUZZ_CHECK(!Contains(line, std::string_view(&kEndOfFileMark, 1)));
    total += line.size();
  }
  const size_t mark = bytes.find(kEndOfFileMark);
  const std::string_view text = mark == std::string_view::npos ? bytes : bytes.substr(0, mark);
  FUZZ_CHECK(total <= text.size());
  FUZZ_CHECK(text.empty() == lines.empty());
}

void CheckCondition(const Condition& cond) {
  switch (cond.kind) {
    case ConditionKind::kErrorLevel:
      FUZZ_CHECK(!cond.operand.empty());
      FUZZ_CHECK(Contains(cond.operand, "%") || ParseLevel(cond.operand).has_value());
      break;
    case ConditionKind::kExist:
      FUZZ_CHECK(!cond.operand.empty());
      break;
    case ConditionKind::kEqual:
      break;
  }
}

void CheckParsed(std::string_view source, const BatchLine& line) {
  if (Contains(source, std::string_view("\0", 1))) FUZZ_CHECK(line.kind == LineKind::kInvalid);
  switch (line.kind) {
    case LineKind::kInvalid:
      FUZZ_CHECK(line.conditions.empty() && !line.text.empty());
      break;
    case LineKind::kGoto:
      FUZZ_CHECK(!line.text.empty() && line.text.front() != ':');
      break;
    case LineKind::kDel:
    case LineKind::kCall:
      FUZZ_CHECK(!line.text.empty());
      FUZZ_CHECK(line.text.front() != ' ' && line.text.front() != '\t');
      break;
    case LineKind::kCommand:
      FUZZ_CHECK(!line.text.empty() && source.ends_with(line.text));
      break;
    case LineKind::kEchoText:
      FUZZ_CHECK(!line.append || !line.target.empty());
      break;
    default:
      FUZZ_CHECK(line.target.empty());
      break;
  }
  for (const Condition& cond : line.conditions) CheckCondition(cond);
  // Parsing is a function of the text alone.
  const BatchLine again = ParseLine(source);
  FUZZ_CHECK(again.kind == line.kind && again.text == line.text && again.target == line.target);
}

void CheckWords(std::string_view source) {
  const std::vector<std::string> words = SplitWords(source);
  for (const std::string& word : words) {
    FUZZ_CHECK(!word.empty() && !IsBlank(word.front()));
    FUZZ_CHECK(!Contains(Unquote(word), "\""));
  }
  FUZZ_CHECK(FirstWord(source) == (words.empty() ? std::string() : words.front()));
  const std::string_view trimmed = TrimBlanks(source);
  FUZZ_CHECK(trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())));
}

void CheckSubstitution(std::string_view source) {
  // Values a launcher call can bring in: the re-entry argument, blanks, quotes and percents.
  const std::vector<std::string> params = {"lx.bat", "+++3", "", "it's a 'test'", "%1%%", "a\"b"};
  for (ParameterQuoting quoting : {ParameterQuoting::kPlain, ParameterQuoting::kShellWord}) {
    const std::string result = SubstituteParameters(source, params, quoting);
    if (!Contains(source, "%")) FUZZ_CHECK(result == source);
    const std::string bare = SubstituteParameters(source, {}, quoting);
    FUZZ_CHECK(bare.size() <= source.size());
  }
  std::string value;
  FUZZ_CHECK(ShellWordValue(QuoteShellWord(source), value) && value == source);
}

// The six lines the program writes for an item read back as the steps the hand-off needs,
// whatever the editor let the user type as the command.
void CheckHandOffFile(std::string_view input) {
  std::string_view command = input.substr(0, input.find('\n'));
  if (command.size() > 76 ||
      command.find_first_not_of(lumvex::TextCharacterSet) != std::string_view::npos) {
    return;
  }
  const int itemNumber = command.empty() ? 10 : 1 + static_cast<unsigned char>(command[0]) % 10;
  const std::string n = std::to_string(itemNumber);
  const std::vector<std::string> lines =
      SplitBatchText(lumvex::HandOffFileText(std::string(command), itemNumber));
  FUZZ_CHECK(lines.size() == 6);
  FUZZ_CHECK(lines[1] == command);

  const BatchLine echoOff = ParseLine(lines[0]);
  FUZZ_CHECK(echoOff.kind == LineKind::kEchoOff && echoOff.silent);
  const BatchLine test = ParseLine(lines[2]);
  FUZZ_CHECK(test.kind == LineKind::kGoto && test.text == "bad");
  FUZZ_CHECK(test.conditions.size() == 1);
  FUZZ_CHECK(test.conditions[0].kind == ConditionKind::kErrorLevel && !test.conditions[0].negate &&
             test.conditions[0].operand == "1");
  const BatchLine success = ParseLine(lines[3]);
  FUZZ_CHECK(success.kind == LineKind::kCommand && success.text == "lx.bat +++" + n);
  const BatchLine label = ParseLine(lines[4]);
  FUZZ_CHECK(label.kind == LineKind::kLabel && label.text == "bad");
  const BatchLine failure = ParseLine(lines[5]);
  FUZZ_CHECK(failure.kind == LineKind::kCommand && failure.text == "lx.bat e+++" + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitBatchText(input);
  CheckSplit(input, lines);
  for (const std::string& line : lines) {
    CheckParsed(line, ParseLine(line));
    CheckWords(line);
    CheckSubstitution(line);
  }
  // The whole input as one line reaches the NUL and line-end cases the split never passes on.
  CheckParsed(input, ParseLine(input));
  CheckSubstitution(input);
  CheckHandOffFile(input);
  return 0;
}

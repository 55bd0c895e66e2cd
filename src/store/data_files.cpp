// Loading and saving the item table and run record.
#include "store/data_files.h"

#include "store/calendar.h"
#include "store/fatal_error.h"
#include "store/field_reader.h"
#include "store/item_fields.h"
#include "store/number_text.h"

namespace lumvex {
namespace {

// A text can stand without quotes when the reader gives it back whole that way: nothing that
// ends an unquoted field (comma, line end, end-of-file mark), no tab (dropped), and no blank or
// double quote in front (passed over, or taken as the start of a quoted text).
bool StandsUnquoted(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.front() == '"') return false;
  return text.find_first_of(",\r\n\t\x1a") == std::string_view::npos;
}

// The run record's four fields lead data file 1: date, day number, time and cut-off time.
constexpr int kRunRecordFieldCount = 4;

// A slot's line of data file `file`: its fields of that file, in the table's order.
std::string SlotLine(const Item& item, int file) {
  std::string line;
  const char* separator = "";
  for (const ItemFieldInfo& info : kItemFields) {
    if (info.dataFile != file) continue;
    line += separator + TextField(item.*info.text);
    separator = ",";
  }
  return line + "\r\n";
}

// Reads the fields of data file `file` for one slot, in the table's order.
bool ReadSlotLine(FieldReader& reader, Item& item, int file) {
  for (const ItemFieldInfo& info : kItemFields) {
    if (info.dataFile == file && !ReadTextField(reader, item.*info.text)) return false;
  }
  return true;
}

void Expect(bool ok, FailStep step) {
  if (!ok) throw FatalError{kInputPastEnd, step};
}

// Reads the slot lines of data file `file` up to and including the first slot whose `stopAt`
// field is empty, and returns how many slots came before that one.
int ReadSlotLines(FieldReader& reader, ItemTable& table, int file, ItemField stopAt,
                  FailStep step) {
  int count = 0;
  for (Item& item : table.items) {
    Expect(ReadSlotLine(reader, item, file), step);
    if ((item.*InfoOf(stopAt).text).empty()) break;
    ++count;
  }
  return count;
}

std::string ReadOrFail(RunFolder& folder, const char* name, FailStep step) {
  std::string bytes;
  if (const FileError err = folder.ReadFile(name, bytes); err != FileError::kOk) {
    throw FatalError{err, step};
  }
  return bytes;
}

// A save must not undo what someone else wrote into the file since this process had it: a
// hand edit, another program. Nothing is written then, and the edit stays.
void ExpectUnchanged(RunFolder& folder, const char* name, const std::optional<std::string>& known,
                     FailStep step) {
  if (!known) return;
  if (ReadOrFail(folder, name, step) != *known) throw FatalError{kDataFileChanged, step};
}

void WriteOrFail(RunFolder& folder, const char* name, std::string bytes, FailStep step,
                 std::optional<std::string>& known) {
  size_t failedFile = 0;
  if (const FileError err = folder.ReplaceFiles({{name, bytes}}, failedFile);
      err != FileError::kOk) {
    throw FatalError{err, step};
  }
  known = std::move(bytes);
}

}  // namespace

std::string TextField(std::string_view text) {
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  // A double quote would end a quoted text early. Every text with one that the reader can give
  // (a hand-edited unquoted field) stands unquoted; any other keeps its bytes between quotes,
  // its double quotes written as single ones.
  if (StandsUnquoted(text)) return std::string(text);
  std::string inner(text);
  for (char& c : inner) {
    if (c == '"') c = '\'';
  }
  return "\"" + inner + "\"";
}

std::string DataFile1Text(const RunRecord& record, const ItemTable& table) {
  std::string out = TextField(record.lastRunDate) + "," + NumberText(record.lastRunDay) + "," +
                    NumberText(record.lastRunTime) + "," + NumberText(record.cutOffTime) + "\r\n";
  for (const Item& item : table.items) out += SlotLine(item, 1);
  return out;
}

std::string DataFile2Text(const ItemTable& table) {
  std::string out;
  for (const Item& item : table.items) out += SlotLine(item, 2);
  return out;
}

void LoadDataFiles(ProgramState& state) {
  // Names of one table with the commands of another would run the wrong commands.
  const CutOffSave cutOff = state.folder.FindCutOffSave({kDataFile1, kDataFile2});
  if (cutOff == CutOffSave::kToFinish || cutOff == CutOffSave::kUnfinishable) {
    throw FatalError{kSaveUnfinished, kStepOpenDataFile1, kUnfinishedSave};
  }
  std::string file1 = ReadOrFail(state.folder, kDataFile1, kStepOpenDataFile1);
  FieldReader r1{file1, 0};
  RunRecord& rec = state.record;
  Expect(ReadTextField(r1, rec.lastRunDate), kStepReadDataFile1);
  Expect(ReadNumberField(r1, rec.lastRunDay), kStepReadDataFile1);
  Expect(ReadNumberField(r1, rec.lastRunTime), kStepReadDataFile1);
  Expect(ReadNumberField(r1, rec.cutOffTime), kStepReadDataFile1);
  state.nameCount = ReadSlotLines(r1, state.table, 1, ItemField::kName, kStepReadDataFile1);
  state.knownFile1 = std::move(file1);

  std::string file2 = ReadOrFail(state.folder, kDataFile2, kStepOpenDataFile2);
  FieldReader r2{file2, 0};
  state.commandCount = ReadSlotLines(r2, state.table, 2, ItemField::kCommand, kStepReadDataFile2);
  state.knownFile2 = std::move(file2);
}

std::string ItemNameInDataFile1(std::string_view bytes, int n) {
  static_assert(InfoOf(ItemField::kName).dataFile == 1, "the name is read from data file 1");
  // The run record, then the slot lines before item n's, then its fields before the name.
  FieldReader reader{bytes, 0};
  std::string field;
  const int before =
      kRunRecordFieldCount + FieldsPerSlotLine(1) * (n - 1) + PlaceOnSlotLine(ItemField::kName);
  for (int i = 0; i < before; ++i) {
    if (!ReadTextField(reader, field)) return {};
  }
  return ReadTextField(reader, field) ? field : std::string();
}

void SaveDataFiles(ProgramState& state) {
  // Both files are checked before either is written, so a refused save leaves the pair alone.
  ExpectUnchanged(state.folder, kDataFile1, state.knownFile1, kStepCheckDataFile1);
  ExpectUnchanged(state.folder, kDataFile2, state.knownFile2, kStepCheckDataFile2);
  // One save of both, so that a kill or a failure between them cannot pair the names of one
  // table with the commands of another; a failure reports the file whose step failed.
  std::string file1 = DataFile1Text(state.record, state.table);
  std::string file2 = DataFile2Text(state.table);
  size_t failedFile = 0;
  if (const FileError err =
          state.folder.ReplaceFiles({{kDataFile1, file1}, {kDataFile2, file2}}, failedFile);
      err != FileError::kOk) {
    throw FatalError{err, failedFile == 0 ? kStepSaveDataFile1 : kStepSaveDataFile2};
  }
  state.knownFile1 = std::move(file1);
  state.knownFile2 = std::move(file2);
}

void StampAndSaveDataFile1(ProgramState& state) {
  ExpectUnchanged(state.folder, kDataFile1, state.knownFile1, kStepCheckDataFile1);
  // A clock set back never moves the stamp back: the run day stays the one it was opened in.
  RunRecord& record = state.record;
  if (!IsBefore(state.today, state.now, record.lastRunDay, record.lastRunTime)) {
    record.lastRunDay = state.today;
    record.lastRunTime = state.now;
    record.lastRunDate = state.todayDate;
  }
  WriteOrFail(state.folder, kDataFile1, DataFile1Text(state.record, state.table),
              kStepSaveDataFile1, state.knownFile1);
}

bool DataFilesInStep(const ProgramState& state) {
  return state.commandCount == state.nameCount;
}

}  // namespace lumvex

// Loading and saving the item table and run record.
#include "store/data_files.h"

#include "platform/fatal_error.h"
#include "store/field_reader.h"
#include "store/number_text.h"

namespace lumvex {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

void Expect(bool ok, int step) {
  if (!ok) throw FatalError{kInputPastEnd, step};
}

std::string ReadOrFail(Platform& platform, const char* name, int step) {
  std::string bytes;
  if (const int err = platform.ReadFile(name, bytes); err != kFileOk) throw FatalError{err, step};
  return bytes;
}

void WriteOrFail(Platform& platform, const char* name, const std::string& bytes, int step) {
  if (const int err = platform.ReplaceFile(name, bytes); err != kFileOk) {
    throw FatalError{err, step};
  }
}

}  // namespace

std::string DataFile1Text(const RunRecord& record, const ItemTable& table) {
  std::string out = Quoted(record.lastRunDate) + "," + NumberText(record.lastRunDay) + "," +
                    NumberText(record.lastRunTime) + "," + NumberText(record.cutOffTime) + "\r\n";
  for (const Item& item : table.items) {
    out += Quoted(item.name) + "," + Quoted(item.priority) + "," + Quoted(item.status) + "\r\n";
  }
  return out;
}

std::string DataFile2Text(const ItemTable& table) {
  std::string out;
  for (const Item& item : table.items) out += Quoted(item.command) + "\r\n";
  return out;
}

void LoadDataFiles(ProgramState& state) {
  const std::string file1 = ReadOrFail(state.platform, kDataFile1, kStepOpenDataFile1);
  FieldReader r1{file1, 0};
  RunRecord& rec = state.record;
  Expect(ReadTextField(r1, rec.lastRunDate), kStepReadDataFile1);
  Expect(ReadNumberField(r1, rec.lastRunDay), kStepReadDataFile1);
  Expect(ReadNumberField(r1, rec.lastRunTime), kStepReadDataFile1);
  Expect(ReadNumberField(r1, rec.cutOffTime), kStepReadDataFile1);
  state.nameCount = 0;
  for (Item& item : state.table.items) {
    Expect(ReadTextField(r1, item.name), kStepReadDataFile1);
    Expect(ReadTextField(r1, item.priority), kStepReadDataFile1);
    Expect(ReadTextField(r1, item.status), kStepReadDataFile1);
    if (item.name.empty()) break;
    ++state.nameCount;
  }

  const std::string file2 = ReadOrFail(state.platform, kDataFile2, kStepOpenDataFile2);
  FieldReader r2{file2, 0};
  state.commandCount = 0;
  for (Item& item : state.table.items) {
    Expect(ReadTextField(r2, item.command), kStepReadDataFile2);
    if (item.command.empty()) break;
    ++state.commandCount;
  }
}

void SaveDataFiles(ProgramState& state) {
  WriteOrFail(state.platform, kDataFile1, DataFile1Text(state.record, state.table),
              kStepSaveDataFile1);
  WriteOrFail(state.platform, kDataFile2, DataFile2Text(state.table), kStepSaveDataFile2);
}

void StampAndSaveDataFile1(ProgramState& state) {
  state.record.lastRunDay = state.today;
  state.record.lastRunTime = state.now;
  state.record.lastRunDate = state.todayDate;
  WriteOrFail(state.platform, kDataFile1, DataFile1Text(state.record, state.table),
              kStepSaveDataFile1);
}

bool CheckDataFilesInSync(ProgramState& state) {
  if (state.commandCount == state.nameCount) return true;
  WriteLine(state.screen(), "Data files out of sync or corrupt. Running setup...");
  WaitForReader(state.platform, 3);
  return false;
}

}  // namespace lumvex

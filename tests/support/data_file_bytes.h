// The bytes of the two data files built by hand, apart from the program's own writer, so that a
// suite can lay out a folder (or expect one) without trusting the code it tests.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace lumvex::testing {

// The name, priority and status of one item slot as data file 1 holds them.
struct SlotFields {
  std::string name;
  std::string priority;
  std::string status;
};

inline constexpr size_t kDataFileSlots = 10;

// `count` empty slot lines of data file 1.
inline std::string EmptySlotLines(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += "\"\",\"\",\"\"\r\n";
  return bytes;
}

// `count` empty command lines of data file 2.
inline std::string EmptyCommandLines(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += "\"\"\r\n";
  return bytes;
}

// Data file 1 from raw lines, line ends included: the run record line, the slot lines as given
// (broken ones too), and empty slots up to ten.
inline std::string FirstDataFileOfLines(std::string_view recordLine,
                                        const std::vector<std::string>& slotLines) {
  std::string bytes(recordLine);
  for (const std::string& line : slotLines) bytes += line;
  return bytes + EmptySlotLines(kDataFileSlots - std::min(slotLines.size(), kDataFileSlots));
}

// Data file 2 from raw lines, line ends included, and empty commands up to ten.
inline std::string SecondDataFileOfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  return bytes + EmptyCommandLines(kDataFileSlots - std::min(lines.size(), kDataFileSlots));
}

// The run record line without its line end, whole numbers only, as the program writes it.
inline std::string RunRecordLine(std::string_view date, long day, long time, long cutOff) {
  return "\"" + std::string(date) + "\"," + std::to_string(day) + "," + std::to_string(time) + "," +
         std::to_string(cutOff);
}

// The bytes of data file 1 as the program writes it: `runRecord` (the first line without its
// line end), the given slots, and empty slots up to ten.
inline std::string FirstDataFile(std::string_view runRecord, const std::vector<SlotFields>& slots) {
  std::vector<std::string> lines;
  for (const SlotFields& slot : slots) {
    lines.push_back("\"" + slot.name + "\",\"" + slot.priority + "\",\"" + slot.status + "\"\r\n");
  }
  return FirstDataFileOfLines(std::string(runRecord) + "\r\n", lines);
}

// The bytes of data file 2: the given commands, and empty ones up to ten.
inline std::string SecondDataFile(const std::vector<std::string>& commands) {
  std::vector<std::string> lines;
  for (const std::string& command : commands) lines.push_back("\"" + command + "\"\r\n");
  return SecondDataFileOfLines(lines);
}

// One item as the two data files hold it together: its slot in file 1, its command in file 2.
struct ItemLine {
  std::string name;
  std::string priority;
  std::string status;
  std::string command;
};

inline std::vector<SlotFields> SlotsOf(const std::vector<ItemLine>& items) {
  std::vector<SlotFields> slots;
  for (const ItemLine& item : items) slots.push_back({item.name, item.priority, item.status});
  return slots;
}

inline std::vector<std::string> CommandsOf(const std::vector<ItemLine>& items) {
  std::vector<std::string> commands;
  for (const ItemLine& item : items) commands.push_back(item.command);
  return commands;
}

// The priority of item i in the ten-item lists below: L, M and H in turn.
inline std::string CyclingPriority(int i) {
  return i % 3 == 0 ? "H" : i % 3 == 1 ? "L" : "M";
}

// Ten items of every priority named "Item 1" to "Item 10", all with `status`; item i's command
// is command(i).
template <typename CommandOf>
std::vector<ItemLine> ShortItems(const std::string& status, CommandOf command) {
  std::vector<ItemLine> items;
  for (int i = 1; i <= 10; ++i) {
    items.push_back({"Item " + std::to_string(i), CyclingPriority(i), status, command(i)});
  }
  return items;
}

// Ten items whose names (58) and commands (76) are as long as their fields, of every priority:
// the fullest list the program can show.
inline std::vector<ItemLine> FullWidthItems() {
  std::vector<ItemLine> items;
  for (int i = 1; i <= 10; ++i) {
    std::string name = "Item " + std::to_string(i) + " with a name as long as the field allows";
    name.resize(58, '.');
    std::string command = "echo command " + std::to_string(i) + " ";
    command.resize(76, 'x');
    items.push_back({name, CyclingPriority(i), "N", command});
  }
  return items;
}

}  // namespace lumvex::testing

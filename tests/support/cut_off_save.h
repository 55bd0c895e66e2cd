// The leftovers of a save of both data files that was cut off, laid out by hand apart from the
// program's own writer: the note that the save is under way, and the new and old copies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace lumvex::testing {

inline constexpr const char* kPendingSave = ".lumvex-pending-save";

// The new copy of a file waiting to be renamed over it, and the copy of its old bytes.
inline std::string NewCopyOf(const std::string& name) {
  return "." + name + ".lumvex-new";
}
inline std::string OldCopyOf(const std::string& name) {
  return "." + name + ".lumvex-old";
}

// "<size> <16 hex digits of the 64-bit FNV-1a hash>", or "none" for a file that was absent.
inline std::string VersionField(const std::string* bytes) {
  if (bytes == nullptr) return "none";
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : *bytes) hash = (hash ^ c) * 0x100000001b3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::to_string(bytes->size()) + " " + hex;
}

struct PairVersions {
  std::string name;
  std::string before;
  std::string after;
};

// The note of a save of these files; `whole` false cuts it off before its last line.
inline std::string PendingSaveText(const std::vector<PairVersions>& files, bool whole = true) {
  std::string text = "lumvex cut-off save\n";
  for (const PairVersions& f : files) {
    text += f.name + " old " + VersionField(&f.before) + " new " + VersionField(&f.after) + "\n";
  }
  return whole ? text + "end\n" : text;
}

}  // namespace lumvex::testing

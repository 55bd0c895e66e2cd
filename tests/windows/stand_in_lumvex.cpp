// A stand-in for lumvex.exe in the install's tests: it appends its arguments and the folder it
// was started in to the file LUMVEX_STAND_IN_LOG names, and answers the quiet check (--due)
// with the status LUMVEX_STAND_IN_DUE gives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const char* log = std::getenv("LUMVEX_STAND_IN_LOG");
  if (log == nullptr) return 100;
  std::string line = "lumvex.exe";
  for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
  std::error_code ec;
  line += " in " + std::filesystem::current_path(ec).string() + "\n";
  std::FILE* out = std::fopen(log, "ab");
  if (out == nullptr) return 101;
  std::fputs(line.c_str(), out);
  std::fclose(out);
  if (argc > 1 && std::strcmp(argv[1], "--due") == 0) {
    const char* due = std::getenv("LUMVEX_STAND_IN_DUE");
    return due != nullptr ? std::atoi(due) : 3;
  }
  return 0;
}

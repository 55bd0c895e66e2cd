// A folder of its own for one Windows test, in the temporary folder, removed with everything in
// it when the test ends; and small file helpers on it.
#pragma once

#include <string>
#include <string_view>

namespace lumvex::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Put(std::string_view name, std::string_view bytes) const;
  // The file's bytes; "<missing>" when there is none.
  std::string Bytes(std::string_view name) const;
  bool Has(std::string_view name) const;
  void MakeFolder(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace lumvex::testing

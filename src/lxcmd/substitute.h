// Puts batch parameters (%0-%9) into a line's text; "%%" stands for a literal '%'.
// For a shell command line each value becomes one single-quoted shell word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lxcmd {

enum class ParameterQuoting {
  kPlain,      // the value as it is: for the interpreter's own keywords and batch names
  kShellWord,  // the value as one shell word, so an argument can never change what runs
};

// params[0] is %0 and so on; a missing or empty parameter gives nothing. A '%' that is not
// followed by a digit or another '%' stays as it is.
std::string SubstituteParameters(std::string_view text, const std::vector<std::string>& params,
                                 ParameterQuoting quoting);

// value in single quotes, each embedded single quote written as '\''.
std::string QuoteShellWord(std::string_view value);

}  // namespace lxcmd

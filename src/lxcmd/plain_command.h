// Tells a command line that needs no shell from one that does: a line of plain words (such as
// the launcher's "lumvex '+++3'") can be started directly, which spares a shell per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxcmd {

// The words of line when it holds nothing a shell would treat specially: blanks between
// words, each word made of letters, digits and the characters _-./,:+=@% or of stretches
// in single quotes (as parameters are put in). nullopt when the line holds any other
// character (quotes of other kinds, $, `, \, globbing, redirection, ;, &, |, ~, # and so on),
// when its first word is quoted, empty, a variable assignment, a reserved word or a shell
// builtin, or when it holds no word: such a line goes to /bin/sh -c.
std::optional<std::vector<std::string>> PlainCommandWords(std::string_view line);

}  // namespace lxcmd

// lxcmd's entry: the batch-file interpreter as a program, given its command line.
#pragma once

namespace lxcmd {

int LxcmdMain(int argc, char** argv);

}  // namespace lxcmd

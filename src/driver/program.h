// The program: options, start-up, the search loop and the exit code.
#pragma once

namespace ondara {

int run_program(int argc, char** argv);

}  // namespace ondara

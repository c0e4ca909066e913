#include "driver/program.h"

namespace ondara {

int run_program(int, char**) { return 1; }

}  // namespace ondara

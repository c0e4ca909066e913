#include "driver/experiment_command.h"
#include "driver/inspect_command.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  if (argc > 1 && ondara::is_experiment_command(argv[1]))
    return ondara::run_experiment_command(argc, argv);
  if (argc > 1 && ondara::is_inspect_command(argv[1])) return ondara::inspect_main(argc, argv);
  return ondara::run_program(argc, argv);
}

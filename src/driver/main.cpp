/*
 * Hands the command line to the first group of subcommands that recognises argv[1], and to
 * run_program when none does or there is no argument.
 */
#include "driver/experiment_command.h"
#include "driver/log_data_command.h"
#include "driver/program.h"
#include "driver/readback_command.h"

int main(int argc, char** argv) {
  if (argc > 1 && ondara::is_experiment_command(argv[1]))
    return ondara::run_experiment_command(argc, argv);
  if (argc > 1 && ondara::is_readback_command(argv[1])) return ondara::readback_main(argc, argv);
  if (argc > 1 && ondara::is_log_data_command(argv[1])) return ondara::log_data_main(argc, argv);
  return ondara::run_program(argc, argv);
}

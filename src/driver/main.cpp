#include "driver/inspect_command.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  if (ondara::is_inspect_command(argc, argv)) return ondara::inspect_main(argc, argv);
  return ondara::run_program(argc, argv);
}

#include "driver/program.h"

int main(int argc, char** argv) {
  return ondara::run_program(argc, argv);
}

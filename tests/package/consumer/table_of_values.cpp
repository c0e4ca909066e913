// Prints the value of a formula in x at the integers from 0 to the given
// last one, one "x value" line each, as the environment table would hold it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: table_of_values FORMULA LAST\n");
    return 2;
  }
  char text[128];
  std::snprintf(text, sizeof text, "%s", argv[1]);
  auto record = std::make_unique<ondara::CompiledExpression>();
  ondara::compile_expression(*record, text, 0.0f, 0.0f);
  const int last = std::atoi(argv[2]);
  for (int x = 0; x <= last; ++x) {
    std::printf("%d %.9g\n", x, ondara::evaluate_expression(*record, static_cast<float>(x), 0.0f));
  }
  return 0;
}

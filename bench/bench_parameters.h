// Generation shares of a typical drawn configuration, for the benchmarks that
// generate organisms without a configuration file.
#pragma once

#include "organism/instruction_generator.h"

inline ondara::GenerationParameters bench_parameters() {
  ondara::GenerationParameters p;
  p.iPosW = 25;
  p.iPosX = 58;
  p.iPosY = 5;
  p.iPosIg = 30;
  p.iPosMay = 9;
  p.iPosMen = 16;
  p.iPosibIf = 10;
  p.iLongExpr = 4;
  p.iPosibX = 22;
  p.iPosibN = 68;
  return p;
}

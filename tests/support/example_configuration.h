// The settings of examples/Ondara16.ini as the reader leaves them (sAmbiente
// normalised), for tests and benchmarks that need a realistic configuration
// without reading a file.
#pragma once

#include <cstring>

#include "config/parameter_set.h"

namespace ondara::testing {

inline ParameterSet example_parameters() {
  ParameterSet p;
  p.iPosibIf = 30;
  p.iPosibSet = 70;
  p.iPosW = p.iPosX = p.iPosY = p.iPosZ = 25;
  p.iPosIg = p.iPosMay = p.iPosMen = p.iPosDif = 25;
  p.iLongExpr = 4;
  p.iPosibX = 40;
  p.iPosibP = 20;
  p.iPosibN = 40;
  p.iNumCiclos = 200;
  p.iNumInstMin = 1;
  p.iNumInstMax = 10;
  p.fMaximoError = 5.0f;
  std::strcpy(p.sAmbiente, "x*x+2");
  p.iXini = 0;
  p.iXfin = 10;
  std::strcpy(p.sArchResult, "resultados.txt");
  return p;
}

}  // namespace ondara::testing

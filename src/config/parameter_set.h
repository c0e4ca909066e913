// The settings of one run, one field per configuration key, in the order in
// which the reader compares the keys.
#pragma once

#include <cstdint>

namespace ondara {

constexpr int kAmbienteStorage = 80;    // at most 79 characters
constexpr int kArchResultStorage = 52;  // at most 51 characters
constexpr int kParameterCount = 22;

struct ParameterSet {
  int32_t iPosibIf = 0;
  int32_t iPosibSet = 0;
  int32_t iPosW = 0;
  int32_t iPosX = 0;
  int32_t iPosY = 0;
  int32_t iPosZ = 0;
  int32_t iPosIg = 0;
  int32_t iPosMay = 0;
  int32_t iPosMen = 0;
  int32_t iPosDif = 0;
  int32_t iLongExpr = 0;
  int32_t iPosibX = 0;
  int32_t iPosibP = 0;
  int32_t iPosibN = 0;
  int32_t iNumCiclos = 0;
  int32_t iNumInstMin = 0;
  int32_t iNumInstMax = 0;
  float fMaximoError = 0.0f;
  char sAmbiente[kAmbienteStorage] = {};
  int32_t iXini = 0;
  int32_t iXfin = 0;
  char sArchResult[kArchResultStorage] = {};
};

}  // namespace ondara

// The 22 configuration keys in one table: the name in the file, the type of
// its value, where ParameterSet keeps it and whether the results file header
// shows it. The reader, the configuration check, the checkpoint fingerprint
// and the header printer all walk this table, so a key added here reaches
// every one of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/parameter_set.h"

namespace ondara {

// How a value is read and stored: integers as atoi reads them, reals as atof
// reads them rounded to single precision, texts cut to their field.
enum class KeyType : uint8_t { integer, real, text };

// KEY(member, type, shown in the results header), in field order. The name
// in the file is the member's name.
#define ONDARA16_PARAMETER_KEYS(KEY) \
  KEY(iPosibIf, integer, true)       \
  KEY(iPosibSet, integer, true)      \
  KEY(iPosW, integer, true)          \
  KEY(iPosX, integer, true)          \
  KEY(iPosY, integer, true)          \
  KEY(iPosZ, integer, true)          \
  KEY(iPosIg, integer, true)         \
  KEY(iPosMay, integer, true)        \
  KEY(iPosMen, integer, true)        \
  KEY(iPosDif, integer, true)        \
  KEY(iLongExpr, integer, true)      \
  KEY(iPosibX, integer, true)        \
  KEY(iPosibP, integer, true)        \
  KEY(iPosibN, integer, true)        \
  KEY(iNumCiclos, integer, true)     \
  KEY(iNumInstMin, integer, true)    \
  KEY(iNumInstMax, integer, true)    \
  KEY(fMaximoError, real, true)      \
  KEY(sAmbiente, text, true)         \
  KEY(iXini, integer, true)          \
  KEY(iXfin, integer, true)          \
  KEY(sArchResult, text, false)

// The index of each key in the table, named as the key: key::iPosibIf = 0,
// key::iPosibSet = 1, ...
namespace key {
enum Index : int {
#define ONDARA16_KEY_INDEX(member, type, shown) member,
  ONDARA16_PARAMETER_KEYS(ONDARA16_KEY_INDEX)
#undef ONDARA16_KEY_INDEX
};
}  // namespace key

struct ParameterKeyInfo {
  const char* name;
  KeyType type;
  size_t offset;  // of the member in ParameterSet
  int storage;    // a text's characters, terminator included; 0 for numbers
  bool in_results_header;
};

inline constexpr ParameterKeyInfo kParameterKeys[] = {
#define ONDARA16_KEY_INFO(member, type, shown)             \
  {#member, KeyType::type, offsetof(ParameterSet, member), \
   KeyType::type == KeyType::text ? static_cast<int>(sizeof(ParameterSet::member)) : 0, shown},
    ONDARA16_PARAMETER_KEYS(ONDARA16_KEY_INFO)
#undef ONDARA16_KEY_INFO
};
static_assert(sizeof kParameterKeys / sizeof kParameterKeys[0] == kParameterCount);

// The stored value of an integer key (the key's type must be integer).
inline int32_t& integer_value(ParameterSet& p, int key) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&p) + kParameterKeys[key].offset);
}
inline int32_t integer_value(const ParameterSet& p, int key) {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&p) +
                                           kParameterKeys[key].offset);
}

// The stored value of a real key (the key's type must be real).
inline float& real_value(ParameterSet& p, int key) {
  return *reinterpret_cast<float*>(reinterpret_cast<char*>(&p) + kParameterKeys[key].offset);
}
inline float real_value(const ParameterSet& p, int key) {
  return *reinterpret_cast<const float*>(reinterpret_cast<const char*>(&p) +
                                         kParameterKeys[key].offset);
}

// The field of a text key, kParameterKeys[key].storage characters (the key's
// type must be text).
inline char* text_value(ParameterSet& p, int key) {
  return reinterpret_cast<char*>(&p) + kParameterKeys[key].offset;
}
inline const char* text_value(const ParameterSet& p, int key) {
  return reinterpret_cast<const char*>(&p) + kParameterKeys[key].offset;
}

}  // namespace ondara

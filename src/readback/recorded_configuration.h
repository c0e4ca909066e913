// Whether the configuration a replay or an export is given is the one its
// source records: a log's start line holds all 22 values of the run, a
// results file's header shows most of them. Only the keys that change what
// is scored or computed are compared.
#pragma once

#include <string>
#include <vector>

#include "config/parameter_keys.h"
#include "config/parameter_set.h"

namespace ondara {

// The keys that change a champion's recomputed error or the functions of
// an export: the formula, the X range, the cycle limit and the error bound.
inline constexpr int kScoringKeys[] = {key::sAmbiente, key::iXini, key::iXfin, key::iNumCiclos,
                                       key::fMaximoError};

// One key on which the two disagree, each value as a message shows it.
struct KeyDifference {
  int key = 0;
  std::string given;     // the value of the configuration given
  std::string recorded;  // the value the source records
};

// The scoring keys on which params differs from recorded, the
// configuration of a log's start line: integers as stored, the error bound
// as the float both hold (%.9g in the message), the formula as its text.
std::vector<KeyDifference> differences_from_start(const ParameterSet& params,
                                                  const ParameterSet& recorded);

// The scoring keys on which params differs from a results file's header:
// the text params would write there against the text found there (the
// error bound as %f shows it, so to six decimals). A key whose line the
// header lacks is compared with nothing and is no difference.
std::vector<KeyDifference> differences_from_header(const ParameterSet& params,
                                                   const std::string& header);

}  // namespace ondara

// The fingerprint of a configuration, which ties a checkpoint to the
// configuration values of the run that wrote it.
#pragma once

#include <cstdint>

#include "config/parameter_set.h"

namespace ondara {

// The fingerprint of the 22 configuration values in field order: integers as
// 4 little-endian bytes, fMaximoError as its single-precision bits, texts up
// to their terminator followed by one zero byte (sAmbiente as normalised by
// the time the caller asks).
uint64_t configuration_fingerprint(const ParameterSet& params);

}  // namespace ondara

// A planted fault for the layer check: a folder outside the layer order.
#pragma once

#include "random/random_source.h"

// Allowed: search includes organism, random and itself.
#pragma once

#include "organism/organism.h"
#include "random/random_source.h"
#include "search/search_state.h"

// A planted fault for the layer check: organism includes driver.
#pragma once

#include "driver/program.h"
#include "organism/organism.h"

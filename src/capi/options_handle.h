// The object behind a C options handle.
#pragma once

#include "parsing/options.h"
#include "varrow_tarvo.h"

struct FilterOptions {
  vt::parsing::FilterOptions value;
};

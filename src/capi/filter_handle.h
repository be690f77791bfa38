// The object behind a C parser handle.
#pragma once

#include "parsing/filter.h"
#include "varrow_tarvo.h"

struct FilterImpl {
  vt::parsing::FilterImpl value;
};

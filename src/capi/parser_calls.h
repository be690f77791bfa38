// The work of the parser entry points over texts of known length; the C functions measure the
// token and check their arguments first.
#pragma once

#include <string_view>

#include "parsing/filter.h"
#include "varrow_tarvo.h"

namespace vt::capi {

// Feeds one token (decoded leniently) and returns a new result tree; an internal failure comes
// back as an error record and leaves the filter usable.
CFilterResult* write_decoded(parsing::FilterImpl& filter, std::string_view token);

// Ends the stream; results as write_decoded.
CFilterResult* flush_partials(parsing::FilterImpl& filter);

}  // namespace vt::capi

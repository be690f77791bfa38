// Full Unicode case mappings over UTF-8 text, as the text filters and the case-insensitive
// comparisons use them. Every input must be well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vt::jinja::unicode_case {

// "ß" becomes "SS"; a final capital sigma lowers to "ς".
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// The case folding of the text: texts that differ only in case fold to the same bytes
// ("Straße" and "STRASSE" both fold to "strasse").
std::string fold(std::string_view text);

// Upper-cases the first scalar of every word ("ß" becomes "SS", "ǆ" becomes "Ǆ") and lowers the
// rest; a word starts after white space, a hyphen or an opening bracket.
std::string to_title(std::string_view text);

// Title-cases the first scalar and lowers the rest.
std::string capitalize(std::string_view text);

// True when the text holds a cased scalar and every cased one is lower case (for is_lower) or
// upper case (for is_upper); white space, digits and punctuation do not count.
bool is_lower(std::string_view text);
bool is_upper(std::string_view text);

}  // namespace vt::jinja::unicode_case

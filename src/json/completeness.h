// Tells, while a text arrives in pieces, where it first reads as one complete JSON value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::json {

// Answers, while text arrives in pieces, at which byte the text fed so far first reads as exactly
// one complete JSON value (the reader's rules, white space allowed around it, nothing else after
// it). The answer is the one that re-reading the whole text after each appended character would
// give, found in time linear in the input.
class CompletenessChecker {
 public:
  // Feeds the next piece; returns the byte index in `piece` just after the character at which the
  // whole text fed so far (earlier pieces included) first parses as one value, or nullopt. Never
  // returns 0. After a completion, or once the text can no longer ever parse, later feeds return
  // nullopt until reset().
  std::optional<std::size_t> feed(std::string_view piece);
  void reset();

 private:
  enum class State : std::uint8_t {
    ExpectValue,
    ArrayStart,
    ObjectStart,
    ObjectKey,
    AfterKey,
    AfterValue,
    AfterDocument,
    String,
    StringEscape,
    StringHex,
    StringAfterLeadingSurrogate,
    StringAfterSurrogateBackslash,
    StringTrailingHex,
    StringMultiByte,
    Literal,
    NumberMinus,
    NumberZero,
    NumberInteger,
    NumberPoint,
    NumberFraction,
    NumberExponent,
    NumberExponentSign,
    NumberExponentDigits,
  };
  enum class Step : std::uint8_t { Incomplete, Complete, Failed };

  friend std::optional<std::size_t> find_valid_json_value(std::string_view, std::string_view);

  // Scans `piece`; with `stop_at_completion` off, goes on past a completion (for the gathered text,
  // which the caller promises never completed but which is handled exactly either way).
  std::optional<std::size_t> scan(std::string_view piece, bool stop_at_completion);
  Step step(unsigned char byte);
  Step start_value(unsigned char byte);
  Step end_value();
  Step continue_number(unsigned char byte, State next);
  Step end_number(unsigned char byte);
  Step hex_digit(unsigned char byte, bool trailing);

  State state_ = State::ExpectValue;
  bool done_ = false;
  bool in_key_ = false;
  // Open containers, innermost last: 1 for an object, 0 for an array.
  std::vector<std::uint8_t> containers_;
  // The current number's text, kept to decide whether it is in range.
  std::string number_;
  // Escape and multi-byte character progress inside a string.
  std::uint32_t code_unit_ = 0;
  std::uint8_t hex_digits_ = 0;
  std::uint8_t utf8_remaining_ = 0;
  std::uint8_t utf8_low_ = 0;
  std::uint8_t utf8_high_ = 0;
  // The rest of true, false or null still to come.
  const char* literal_ = nullptr;
};

// Appends the bytes of `text` one at a time to `gathered` and returns the index in `text` just
// after the first one at which the whole candidate parses as one value, or nullopt. Only positions
// inside `text` count: a `gathered` that already parses (which callers normally rule out) changes
// nothing.
std::optional<std::size_t> find_valid_json_value(std::string_view gathered, std::string_view text);

}  // namespace vt::json

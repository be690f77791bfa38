/*
 * Finds where a single JSON value ends in text that arrives in pieces. scan passes each byte to
 * step, a byte-level state machine that tracks open containers as a stack of object and array
 * flags, along with string escapes, UTF-8 byte ranges, surrogate pairs, literals and the
 * characters of the current number. Inside strings, it skips eight-byte runs of ordinary content
 * using special_byte_mask. feed returns the offset within the piece just past the byte that
 * completed the value. After completion or failure, the checker ignores input until reset().
 * find_valid_json_value first replays the gathered text without stopping, then feeds the new text.
 */
#include "json/completeness.h"

#include "json/byte_scan.h"
#include "json/characters.h"
#include "json/number.h"
#include "json/utf8_sequence.h"
#include "util/escape.h"

namespace vt::json {

namespace {

// Opening a container when 127 are already open fails.
constexpr std::size_t kMaxDepth = 127;
constexpr std::uint8_t kObject = 1;
constexpr std::uint8_t kArray = 0;
// A number without exponent and with at most this many characters cannot overflow a double.
constexpr std::size_t kSafeNumberLength = 300;

// Short numbers without an exponent skip conversion. Any other number, such as "1e400", counts as
// in range only if convert_number accepts it.
bool in_range(const std::string& number) {
  if (number.size() <= kSafeNumberLength && number.find_first_of("eE") == std::string::npos) {
    return true;
  }
  return convert_number(number).has_value();
}

}  // namespace

std::optional<std::size_t> CompletenessChecker::feed(std::string_view piece) {
  return scan(piece, true);
}

void CompletenessChecker::reset() {
  // Keeps the buffers' capacity for the next value.
  state_ = State::ExpectValue;
  // Clearing done_ lets scan process bytes again; the other per-token fields are set before each
  // use.
  done_ = false;
  containers_.clear();
  number_.clear();
}

std::optional<std::size_t> CompletenessChecker::scan(std::string_view piece,
                                                     bool stop_at_completion) {
  // Once done_ is set, whether by completion or failure, every later byte is ignored.
  for (std::size_t i = 0; i < piece.size() && !done_; ++i) {
    if (state_ == State::String) {
      // Most of a value's text is plain string content, which changes nothing: jump to the next
      // byte that may.
      while (i + 8 <= piece.size()) {
        const std::uint64_t mask = special_byte_mask<true>(piece.data() + i);
        if (mask != 0) {
          i += first_special_byte(mask);
          break;
        }
        i += 8;
      }
      // The skip can consume the whole piece, leaving no byte for step.
      if (i == piece.size()) {
        break;
      }
    }
    switch (step(static_cast<unsigned char>(piece[i]))) {
      case Step::Incomplete:
        break;
      case Step::Complete:
        // During a replay (stop_at_completion false), completion is not reported, and scanning
        // carries on in the AfterDocument state.
        if (stop_at_completion) {
          done_ = true;
          return i + 1;
        }
        break;
      case Step::Failed:
        // A failure also ends with nullopt, so the return value alone does not tell failure from
        // incompleteness.
        done_ = true;
        break;
    }
  }
  return std::nullopt;
}

CompletenessChecker::Step CompletenessChecker::end_value() {
  // A value that closes at top level ends the document; inside a container, a comma or closing
  // bracket must follow.
  if (containers_.empty()) {
    state_ = State::AfterDocument;
    return Step::Complete;
  }
  state_ = State::AfterValue;
  return Step::Incomplete;
}

CompletenessChecker::Step CompletenessChecker::start_value(unsigned char byte) {
  switch (byte) {
    case '{':
    case '[':
      if (containers_.size() == kMaxDepth) {
        return Step::Failed;
      }
      // The stack records only the container's type; AfterValue reads the top to choose which
      // closer is valid.
      containers_.push_back(byte == '{' ? kObject : kArray);
      state_ = byte == '{' ? State::ObjectStart : State::ArrayStart;
      return Step::Incomplete;
    case '"':
      // in_key_ is set only from ObjectStart or ObjectKey, so every string begun here is a value.
      in_key_ = false;
      state_ = State::String;
      return Step::Incomplete;
    case 't':
      // literal_ points at the rest of the word, and the Literal state matches it byte by byte up
      // to its terminating '\0'.
      literal_ = "rue";
      state_ = State::Literal;
      return Step::Incomplete;
    case 'f':
      literal_ = "alse";
      state_ = State::Literal;
      return Step::Incomplete;
    case 'n':
      literal_ = "ull";
      state_ = State::Literal;
      return Step::Incomplete;
    case '-':
      number_.assign(1, '-');
      state_ = State::NumberMinus;
      return Step::Incomplete;
    default:
      if (!is_json_digit(byte)) {
        return Step::Failed;
      }
      number_.clear();
      // A leading zero enters NumberZero, which rejects a following digit, so "01" fails.
      return continue_number(byte, byte == '0' ? State::NumberZero : State::NumberInteger);
  }
}

// Takes one more character of the number, which leaves it in `next`.
CompletenessChecker::Step CompletenessChecker::continue_number(unsigned char byte, State next) {
  number_ += static_cast<char>(byte);
  state_ = next;
  // ends_well lists the states in which the text so far is a complete number. A top-level number
  // is therefore reported complete at the first byte where it is valid and in range.
  const bool ends_well = next == State::NumberZero || next == State::NumberInteger ||
                         next == State::NumberFraction || next == State::NumberExponentDigits;
  // Only a number standing alone is complete where it stops; inside a container the closing
  // bracket decides.
  return ends_well && containers_.empty() && in_range(number_) ? Step::Complete : Step::Incomplete;
}

// The number ended just before `byte`, which is then read in the state after the number.
CompletenessChecker::Step CompletenessChecker::end_number(unsigned char byte) {
  // The byte that ended the number is replayed after end_value. In "[1,2]", the ',' ends the 1,
  // end_value moves to AfterValue, and the ',' is then read there.
  if (!in_range(number_)) {
    return Step::Failed;
  }
  end_value();
  return step(byte);
}

CompletenessChecker::Step CompletenessChecker::hex_digit(unsigned char byte, bool trailing) {
  const int digit = escape::hex_digit_value(byte);
  if (digit < 0) {
    return Step::Failed;
  }
  // Four hex digits build one UTF-16 code unit.
  code_unit_ = code_unit_ * 16 + static_cast<std::uint32_t>(digit);
  if (++hex_digits_ < 4) {
    return Step::Incomplete;
  }
  const bool is_trailing_surrogate = code_unit_ >= 0xDC00 && code_unit_ <= 0xDFFF;
  if (trailing || is_trailing_surrogate) {
    if (trailing != is_trailing_surrogate) {
      return Step::Failed;
    }
    state_ = State::String;
  } else {
    const bool is_leading_surrogate = code_unit_ >= 0xD800 && code_unit_ <= 0xDBFF;
    state_ = is_leading_surrogate ? State::StringAfterLeadingSurrogate : State::String;
  }
  return Step::Incomplete;
}

CompletenessChecker::Step CompletenessChecker::step(unsigned char byte) {
  switch (state_) {
    case State::ExpectValue:
      return is_json_white_space(byte) ? Step::Incomplete : start_value(byte);
    case State::ArrayStart:
      if (is_json_white_space(byte)) {
        return Step::Incomplete;
      }
      if (byte == ']') {
        containers_.pop_back();
        return end_value();
      }
      return start_value(byte);
    case State::ObjectStart:
    case State::ObjectKey:
      if (is_json_white_space(byte)) {
        return Step::Incomplete;
      }
      if (byte == '}' && state_ == State::ObjectStart) {
        containers_.pop_back();
        return end_value();
      }
      if (byte != '"') {
        return Step::Failed;
      }
      in_key_ = true;
      state_ = State::String;
      return Step::Incomplete;
    case State::AfterKey:
      if (is_json_white_space(byte)) {
        return Step::Incomplete;
      }
      if (byte != ':') {
        return Step::Failed;
      }
      state_ = State::ExpectValue;
      return Step::Incomplete;
    case State::AfterValue: {
      if (is_json_white_space(byte)) {
        return Step::Incomplete;
      }
      // AfterValue is set only by end_value while the stack is non-empty, so back() always has an
      // element here.
      const bool in_object = containers_.back() == kObject;
      if (byte == ',') {
        state_ = in_object ? State::ObjectKey : State::ExpectValue;
        return Step::Incomplete;
      }
      if (byte != (in_object ? '}' : ']')) {
        return Step::Failed;
      }
      containers_.pop_back();
      return end_value();
    }
    case State::AfterDocument:
      // After a complete document, only whitespace may follow, and each whitespace byte reports
      // completion again.
      return is_json_white_space(byte) ? Step::Complete : Step::Failed;
    case State::String:
      if (byte == '"') {
        if (in_key_) {
          state_ = State::AfterKey;
          return Step::Incomplete;
        }
        return end_value();
      }
      if (byte == '\\') {
        state_ = State::StringEscape;
        return Step::Incomplete;
      }
      // Raw control bytes are not allowed inside strings.
      if (byte < 0x20) {
        return Step::Failed;
      }
      if (byte >= 0x80) {
        const Utf8Lead lead = utf8_lead(byte);
        if (lead.continuations == 0) {
          return Step::Failed;
        }
        // utf8_lead gives the number of continuation bytes and the allowed range for the first
        // one; later continuation bytes must be 0x80–0xBF.
        utf8_remaining_ = lead.continuations;
        utf8_low_ = lead.low;
        utf8_high_ = lead.high;
        state_ = State::StringMultiByte;
      }
      return Step::Incomplete;
    case State::StringMultiByte:
      if (byte < utf8_low_ || byte > utf8_high_) {
        return Step::Failed;
      }
      utf8_low_ = 0x80;
      utf8_high_ = 0xBF;
      if (--utf8_remaining_ == 0) {
        state_ = State::String;
      }
      return Step::Incomplete;
    case State::StringEscape:
      switch (byte) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          state_ = State::String;
          return Step::Incomplete;
        case 'u':
          code_unit_ = 0;
          hex_digits_ = 0;
          state_ = State::StringHex;
          return Step::Incomplete;
        default:
          return Step::Failed;
      }
    case State::StringHex:
      return hex_digit(byte, false);
    case State::StringAfterLeadingSurrogate:
      if (byte != '\\') {
        return Step::Failed;
      }
      state_ = State::StringAfterSurrogateBackslash;
      return Step::Incomplete;
    case State::StringAfterSurrogateBackslash:
      if (byte != 'u') {
        return Step::Failed;
      }
      code_unit_ = 0;
      hex_digits_ = 0;
      state_ = State::StringTrailingHex;
      return Step::Incomplete;
    case State::StringTrailingHex:
      return hex_digit(byte, true);
    case State::Literal:
      // Literal matching compares against the remaining characters of the expected word.
      if (byte != static_cast<unsigned char>(*literal_)) {
        return Step::Failed;
      }
      if (*++literal_ == '\0') {
        return end_value();
      }
      return Step::Incomplete;
    case State::NumberMinus:
      if (!is_json_digit(byte)) {
        return Step::Failed;
      }
      return continue_number(byte, byte == '0' ? State::NumberZero : State::NumberInteger);
    case State::NumberZero:
    case State::NumberInteger:
      if (is_json_digit(byte)) {
        // A digit after a leading zero fails; after other digits, it extends the integer.
        return state_ == State::NumberZero ? Step::Failed
                                           : continue_number(byte, State::NumberInteger);
      }
      if (byte == '.') {
        return continue_number(byte, State::NumberPoint);
      }
      if (byte == 'e' || byte == 'E') {
        return continue_number(byte, State::NumberExponent);
      }
      // Any other byte ends the number and is then read as the byte that follows the value.
      return end_number(byte);
    case State::NumberPoint:
      return is_json_digit(byte) ? continue_number(byte, State::NumberFraction) : Step::Failed;
    case State::NumberFraction:
      if (is_json_digit(byte)) {
        return continue_number(byte, State::NumberFraction);
      }
      if (byte == 'e' || byte == 'E') {
        return continue_number(byte, State::NumberExponent);
      }
      return end_number(byte);
    case State::NumberExponent:
      if (byte == '+' || byte == '-') {
        return continue_number(byte, State::NumberExponentSign);
      }
      return is_json_digit(byte) ? continue_number(byte, State::NumberExponentDigits)
                                 : Step::Failed;
    case State::NumberExponentSign:
      return is_json_digit(byte) ? continue_number(byte, State::NumberExponentDigits)
                                 : Step::Failed;
    case State::NumberExponentDigits:
      return is_json_digit(byte) ? continue_number(byte, State::NumberExponentDigits)
                                 : end_number(byte);
  }
  // Reached only if state_ holds a value outside the listed states.
  return Step::Failed;
}

// Completions inside gathered are not reported, so any offset returned lies within text.
std::optional<std::size_t> find_valid_json_value(std::string_view gathered, std::string_view text) {
  CompletenessChecker checker;
  checker.scan(gathered, false);
  return checker.feed(text);
}

}  // namespace vt::json

#include "jinja/lexer.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vt::jinja {

namespace {

// Character classes, one table lookup each.
enum : std::uint8_t { kSpace = 1, kDigit = 2, kNameStart = 4, kNameChar = 8 };
constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> table{};
  for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'}) {
    table[static_cast<unsigned char>(c)] = kSpace;
  }
  for (int c = '0'; c <= '9'; ++c) {
    table[c] = kDigit | kNameChar;
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    table[c] = kNameStart | kNameChar;
    table[c - 'a' + 'A'] = kNameStart | kNameChar;
  }
  table['_'] = kNameStart | kNameChar;
  return table;
}();

bool has_class(char c, std::uint8_t mask) {
  return (kClasses[static_cast<unsigned char>(c)] & mask) != 0;
}
bool is_space(char c) {
  return has_class(c, kSpace);
}
bool is_digit(char c) {
  return has_class(c, kDigit);
}
bool is_name_char(char c) {
  return has_class(c, kNameChar);
}

// Newlines in [from, to). Most of a template's bytes are text and comments between tags, so they
// are counted eight at a time: a byte equal to '\n' becomes a zero byte of `x`, and the formula
// sets the high bit of exactly the zero bytes (no carry crosses a byte).
std::uint32_t count_newlines(const char* from, const char* to) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  std::uint64_t count = 0;
  for (; to - from >= 8; from += 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    const std::uint64_t x = word ^ (kOnes * '\n');
    const std::uint64_t newlines = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    // One bit per newline at the top of its byte: shifted down, the bytes sum to the count.
    count += ((newlines >> 7) * kOnes) >> 56;
  }
  for (; from != to; ++from) {
    count += *from == '\n' ? 1 : 0;
  }
  return static_cast<std::uint32_t>(count);
}

std::string_view strip_trailing_space(std::string_view data) {
  while (!data.empty() && is_space(data.back())) {
    data.remove_suffix(1);
  }
  return data;
}

// Left-stripping of blocks: blanks and tabs between the start of a line and a tag go. `data`
// views `source`, so the character before it tells whether the blanks start a line.
std::string_view strip_line_indent(std::string_view data, std::string_view source) {
  std::size_t end = data.size();
  while (end > 0 && (data[end - 1] == ' ' || data[end - 1] == '\t')) {
    --end;
  }
  const std::size_t at = static_cast<std::size_t>(data.data() - source.data()) + end;
  if (at == 0 || source[at - 1] == '\n') {
    return data.substr(0, end);
  }
  return data;
}

Reserved keyword_of(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "or") {
        return Reserved::Or;
      }
      if (name == "in") {
        return Reserved::In;
      }
      if (name == "is") {
        return Reserved::Is;
      }
      if (name == "if") {
        return Reserved::If;
      }
      return Reserved::None;
    case 3:
      if (name == "and") {
        return Reserved::And;
      }
      return name == "not" ? Reserved::Not : Reserved::None;
    case 4:
      if (name == "else") {
        return Reserved::Else;
      }
      if (name == "true" || name == "True") {
        return Reserved::True;
      }
      return name == "none" || name == "None" ? Reserved::Null : Reserved::None;
    case 5:
      return name == "false" || name == "False" ? Reserved::False : Reserved::None;
    default:
      return Reserved::None;
  }
}

// Length of the operator at `at` (with `left` bytes from there to the end), the longest one
// winning; 0 when it starts none.
std::size_t operator_width(const char* at, std::size_t left) {
  const char next = left > 1 ? at[1] : '\0';
  switch (at[0]) {
    case '/':
      return next == '/' ? 2 : 1;
    case '*':
      return next == '*' ? 2 : 1;
    case '=':
    case '<':
    case '>':
      return next == '=' ? 2 : 1;
    case '!':
      return next == '=' ? 2 : 0;
    case '+':
    case '-':
    case '%':
    case '~':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ',':
    case '.':
    case ':':
    case '|':
      return 1;
    default:
      return 0;
  }
}

// The end of the name that starts at `at`.
const char* name_end(const char* at, const char* end) {
  ++at;
  while (at != end && is_name_char(*at)) {
    ++at;
  }
  return at;
}

// The closing quote of the string whose opening quote is at `at`, or `end`. A backslash takes the
// character after it into the string, a quote among them; one as the last character escapes
// nothing.
const char* string_end(const char* at, const char* end) {
  const char quote = *at++;
  while (at != end && *at != quote) {
    at += *at == '\\' && end - at >= 2 ? 2 : 1;
  }
  return at;
}

struct Number {
  std::size_t length;
  bool is_float;
};

// The number that `rest` starts with (at a digit): digits with single underscores between them,
// then a fraction and an exponent when digits follow.
Number number_at(std::string_view rest) {
  std::size_t n = 0;
  auto digits = [&] {
    while (n < rest.size() &&
           (is_digit(rest[n]) || (rest[n] == '_' && n > 0 && is_digit(rest[n - 1])))) {
      ++n;
    }
  };
  digits();
  bool is_float = false;
  if (n + 1 < rest.size() && rest[n] == '.' && is_digit(rest[n + 1])) {
    is_float = true;
    ++n;
    digits();
  }
  if (n < rest.size() && (rest[n] == 'e' || rest[n] == 'E')) {
    std::size_t e = n + 1;
    if (e < rest.size() && (rest[e] == '+' || rest[e] == '-')) {
      ++e;
    }
    if (e < rest.size() && is_digit(rest[e])) {
      is_float = true;
      n = e;
      digits();
    }
  }
  return {n, is_float};
}

class Lexer {
 public:
  explicit Lexer(std::string_view source) : src_(source) {
    // The final newline, then one carriage return before it, are not part of the template.
    if (!src_.empty() && src_.back() == '\n') {
      src_.remove_suffix(1);
      if (!src_.empty() && src_.back() == '\r') {
        src_.remove_suffix(1);
      }
    }
    // About one token per eight bytes in the built-in templates; denser sources grow the buffer.
    tokens_.resize(src_.size() / 8 + 16);
    next_ = tokens_.data();
    limit_ = tokens_.data() + tokens_.size();
  }

  std::vector<Token> run() {
    while (pos_ < src_.size() && lex_data()) {
    }
    // Two, so that the parser can always look one token ahead.
    add(TokenKind::End, Reserved::None, line_, {});
    add(TokenKind::End, Reserved::None, line_, {});
    tokens_.resize(static_cast<std::size_t>(next_ - tokens_.data()));
    return std::move(tokens_);
  }

 private:
  enum class Trim : std::uint8_t { None, Newline, All };

  // Ends the lexing with an Error token at `line`; false, for the lexing functions to return.
  bool fail_at(std::uint32_t line, std::string_view detail) {
    line_ = line;
    add(TokenKind::Error, Reserved::None, line, detail);
    return false;
  }

  // The buffer's size is its capacity; tokens go to `next_`, and `limit_` ends the buffer. Writing
  // in place keeps the growth path out of the many places that append.
  void add(TokenKind kind, Reserved keyword, std::uint32_t line, std::string_view text) {
    if (next_ == limit_) [[unlikely]] {
      grow();
    }
    *next_++ = {kind, keyword, line, text};
  }

  void grow() {
    const std::size_t used = static_cast<std::size_t>(next_ - tokens_.data());
    tokens_.resize(tokens_.size() * 2);
    next_ = tokens_.data() + used;
    limit_ = tokens_.data() + tokens_.size();
  }

  void advance_to(std::size_t end) {
    line_ += count_newlines(src_.data() + pos_, src_.data() + end);
    pos_ = end;
  }

  // Applies the trimming left by the previous tag to the data that follows it.
  std::string_view trim_front(std::string_view data) {
    if (trim_next_ == Trim::All) {
      while (!data.empty() && is_space(data.front())) {
        data.remove_prefix(1);
      }
    } else if (trim_next_ == Trim::Newline) {
      if (data.starts_with("\r\n")) {
        data.remove_prefix(2);
      } else if (data.starts_with('\n')) {
        data.remove_prefix(1);
      }
    }
    trim_next_ = Trim::None;
    return data;
  }

  void push_data(std::string_view data, std::uint32_t line) {
    if (!data.empty()) {
      add(TokenKind::Data, Reserved::None, line, data);
    }
  }

  // Position of the next tag opening ("{{", "{%", "{#") at or after `from`, or npos.
  std::size_t find_tag(std::size_t from) const {
    while (from < src_.size()) {
      const void* hit = std::memchr(src_.data() + from, '{', src_.size() - from);
      if (hit == nullptr) {
        return std::string_view::npos;
      }
      const std::size_t at = static_cast<const char*>(hit) - src_.data();
      if (at + 1 < src_.size() &&
          (src_[at + 1] == '{' || src_[at + 1] == '%' || src_[at + 1] == '#')) {
        return at;
      }
      from = at + 1;
    }
    return std::string_view::npos;
  }

  bool lex_data() {
    const std::size_t tag = find_tag(pos_);
    const std::size_t data_end = tag == std::string_view::npos ? src_.size() : tag;
    const std::uint32_t data_line = line_;
    std::string_view data = trim_front(src_.substr(pos_, data_end - pos_));
    advance_to(data_end);
    if (tag == std::string_view::npos) {
      push_data(data, data_line);
      return true;
    }
    const char kind = src_[tag + 1];
    const char marker = tag + 2 < src_.size() ? src_[tag + 2] : '\0';
    if (marker == '-') {
      data = strip_trailing_space(data);
    } else if (marker != '+' && kind != '{') {
      data = strip_line_indent(data, src_);
    }
    push_data(data, data_line);
    // The opening and its marker hold no newline.
    pos_ = tag + 2 + (marker == '-' || marker == '+');
    if (kind == '#') {
      return lex_comment();
    }
    if (kind == '%' && is_raw_tag()) {
      return lex_raw();
    }
    return lex_tag(kind == '{');
  }

  bool lex_comment() {
    const std::size_t end = src_.find("#}", pos_);
    if (end == std::string_view::npos) {
      return fail_at(line_, "unexpected end of comment");
    }
    const bool strip = end > pos_ && src_[end - 1] == '-';
    const bool keep = end > pos_ && src_[end - 1] == '+';
    advance_to(end + 2);
    trim_next_ = strip ? Trim::All : (keep ? Trim::None : Trim::Newline);
    return true;
  }

  // At "raw" followed by the end of the tag.
  bool is_raw_tag() const {
    std::size_t p = pos_;
    while (p < src_.size() && is_space(src_[p])) {
      ++p;
    }
    if (src_.substr(p, 3) != "raw" || (p + 3 < src_.size() && is_name_char(src_[p + 3]))) {
      return false;
    }
    p += 3;
    while (p < src_.size() && is_space(src_[p])) {
      ++p;
    }
    return src_.substr(p, 2) == "%}" || src_.substr(p, 3) == "-%}" || src_.substr(p, 3) == "+%}";
  }

  // After "{% raw": the text up to "{% endraw %}" is data, taken as it stands.
  bool lex_raw() {
    std::size_t close = src_.find("%}", pos_);
    const bool strip_inside_front = src_[close - 1] == '-';
    advance_to(close + 2);
    std::size_t search = pos_;
    while (true) {
      const std::size_t open = src_.find("{%", search);
      if (open == std::string_view::npos) {
        return fail_at(line_, "unexpected end of raw block");
      }
      std::size_t p = open + 2;
      const char marker = p < src_.size() ? src_[p] : '\0';
      if (marker == '-' || marker == '+') {
        ++p;
      }
      while (p < src_.size() && is_space(src_[p])) {
        ++p;
      }
      if (src_.substr(p, 6) != "endraw") {
        search = open + 2;
        continue;
      }
      p += 6;
      while (p < src_.size() && is_space(src_[p])) {
        ++p;
      }
      const char end_marker = p < src_.size() ? src_[p] : '\0';
      if (end_marker == '-' || end_marker == '+') {
        ++p;
      }
      if (src_.substr(p, 2) != "%}") {
        search = open + 2;
        continue;
      }
      std::string_view content = src_.substr(pos_, open - pos_);
      if (strip_inside_front) {
        while (!content.empty() && is_space(content.front())) {
          content.remove_prefix(1);
        }
      }
      if (marker == '-') {
        content = strip_trailing_space(content);
      } else if (marker != '+') {
        content = strip_line_indent(content, src_);
      }
      push_data(content, line_);
      advance_to(p + 2);
      trim_next_ = end_marker == '-' ? Trim::All : (end_marker == '+' ? Trim::None : Trim::Newline);
      return true;
    }
  }

  // From after the tag's opening to after its end. The position and the line are kept in locals
  // while the tokens are cut, so that writing a token does not make the compiler reload them.
  bool lex_tag(bool variable) {
    const char close = variable ? '}' : '%';
    const char* const end = src_.data() + src_.size();
    const char* at = src_.data() + pos_;
    std::uint32_t line = line_;
    int brackets = 0;
    add(variable ? TokenKind::VariableBegin : TokenKind::BlockBegin, Reserved::None, line, {});
    while (true) {
      while (at != end && is_space(*at)) {
        line += *at == '\n' ? 1 : 0;
        ++at;
      }
      if (at == end) {
        return fail_at(line, variable ? "unexpected end of input, expected end of variable block"
                                      : "unexpected end of input, expected end of block");
      }
      const char c = *at;
      // The end of the tag, with its optional marker; inside brackets "}}" closes dict literals.
      if (brackets == 0 && (c == close || c == '-' || c == '+')) {
        const std::size_t left = static_cast<std::size_t>(end - at);
        const std::size_t marker = c != close && left >= 3 && at[1] == close && at[2] == '}';
        if (left >= marker + 2 && at[marker] == close && at[marker + 1] == '}') {
          add(variable ? TokenKind::VariableEnd : TokenKind::BlockEnd, Reserved::None, line, {});
          if (marker && c == '-') {
            trim_next_ = Trim::All;
          } else if (!variable && !(marker && c == '+')) {
            trim_next_ = Trim::Newline;
          }
          pos_ = static_cast<std::size_t>(at + marker + 2 - src_.data());
          line_ = line;
          return true;
        }
      }
      const std::uint8_t kind = kClasses[static_cast<unsigned char>(c)];
      if ((kind & kNameStart) != 0) {
        const std::string_view name(at, static_cast<std::size_t>(name_end(at, end) - at));
        add(TokenKind::Name, keyword_of(name), line, name);
        at += name.size();
      } else if ((kind & kDigit) != 0) {
        const Number number = number_at(std::string_view(at, end));
        add(number.is_float ? TokenKind::Float : TokenKind::Integer, Reserved::None, line,
            {at, number.length});
        at += number.length;
      } else if (c == '"' || c == '\'') {
        // Newlines inside count towards the line, also when the string never ends.
        const char* const body_end = string_end(at, end);
        const std::uint32_t start_line = line;
        line += count_newlines(at + 1, body_end);
        if (body_end == end) {
          return fail_at(line, "unexpected end of string");
        }
        add(TokenKind::String, Reserved::None, start_line,
            {at + 1, static_cast<std::size_t>(body_end - at - 1)});
        at = body_end + 1;
      } else {
        const std::size_t width = operator_width(at, static_cast<std::size_t>(end - at));
        if (width == 0) {
          return fail_at(line, "unexpected character");
        }
        if (c == '(' || c == '[' || c == '{') {
          ++brackets;
        } else if ((c == ')' || c == ']' || c == '}') && brackets > 0) {
          --brackets;
        }
        add(TokenKind::Operator, Reserved::None, line, {at, width});
        at += width;
      }
    }
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  Trim trim_next_ = Trim::None;
  std::vector<Token> tokens_;
  Token* next_ = nullptr;
  Token* limit_ = nullptr;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source) {
  return Lexer(source).run();
}

}  // namespace vt::jinja

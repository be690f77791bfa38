#include "jinja/lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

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
bool is_name_start(char c) {
  return has_class(c, kNameStart);
}
bool is_name_char(char c) {
  return has_class(c, kNameChar);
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

// Length of the operator `rest` starts with, the longest one winning; 0 when it starts none.
std::size_t operator_width(std::string_view rest) {
  const char next = rest.size() > 1 ? rest[1] : '\0';
  switch (rest[0]) {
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
    tokens_.reserve(src_.size() / 6 + 8);
  }

  std::expected<std::vector<Token>, Error> run() {
    while (pos_ < src_.size()) {
      if (auto status = lex_data(); !status) {
        return std::unexpected(std::move(status.error()));
      }
    }
    // Two, so that the parser can always look one token ahead.
    tokens_.push_back({TokenKind::End, Reserved::None, line_, {}});
    tokens_.push_back({TokenKind::End, Reserved::None, line_, {}});
    return std::move(tokens_);
  }

 private:
  enum class Trim : std::uint8_t { None, Newline, All };

  Error syntax_error(std::string detail) const {
    Error error(ErrorKind::SyntaxError, std::move(detail));
    error.set_location("", line_);
    return error;
  }

  void advance_to(std::size_t end) {
    line_ += static_cast<std::uint32_t>(std::count(src_.data() + pos_, src_.data() + end, '\n'));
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
      tokens_.push_back({TokenKind::Data, Reserved::None, line, data});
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

  std::expected<void, Error> lex_data() {
    const std::size_t tag = find_tag(pos_);
    const std::size_t data_end = tag == std::string_view::npos ? src_.size() : tag;
    const std::uint32_t data_line = line_;
    std::string_view data = trim_front(src_.substr(pos_, data_end - pos_));
    advance_to(data_end);
    if (tag == std::string_view::npos) {
      push_data(data, data_line);
      return {};
    }
    const char kind = src_[tag + 1];
    const char marker = tag + 2 < src_.size() ? src_[tag + 2] : '\0';
    if (marker == '-') {
      data = strip_trailing_space(data);
    } else if (marker != '+' && kind != '{') {
      data = strip_line_indent(data, src_);
    }
    push_data(data, data_line);
    advance_to(tag + 2 + (marker == '-' || marker == '+'));
    if (kind == '#') {
      return lex_comment();
    }
    if (kind == '%' && is_raw_tag()) {
      return lex_raw();
    }
    return lex_tag(kind == '{');
  }

  std::expected<void, Error> lex_comment() {
    const std::size_t end = src_.find("#}", pos_);
    if (end == std::string_view::npos) {
      return std::unexpected(syntax_error("unexpected end of comment"));
    }
    const bool strip = end > pos_ && src_[end - 1] == '-';
    const bool keep = end > pos_ && src_[end - 1] == '+';
    advance_to(end + 2);
    trim_next_ = strip ? Trim::All : (keep ? Trim::None : Trim::Newline);
    return {};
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
  std::expected<void, Error> lex_raw() {
    std::size_t close = src_.find("%}", pos_);
    const bool strip_inside_front = src_[close - 1] == '-';
    advance_to(close + 2);
    std::size_t search = pos_;
    while (true) {
      const std::size_t open = src_.find("{%", search);
      if (open == std::string_view::npos) {
        return std::unexpected(syntax_error("unexpected end of raw block"));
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
      return {};
    }
  }

  std::expected<void, Error> lex_tag(bool variable) {
    tokens_.push_back(
        {variable ? TokenKind::VariableBegin : TokenKind::BlockBegin, Reserved::None, line_, {}});
    const char close = variable ? '}' : '%';
    int brackets = 0;
    while (true) {
      while (pos_ < src_.size() && is_space(src_[pos_])) {
        if (src_[pos_] == '\n') {
          ++line_;
        }
        ++pos_;
      }
      if (pos_ >= src_.size()) {
        return std::unexpected(
            syntax_error(variable ? "unexpected end of input, expected end of variable block"
                                  : "unexpected end of input, expected end of block"));
      }
      const std::string_view rest = src_.substr(pos_);
      // The end of the tag, with its optional marker; inside brackets "}}" closes dict literals.
      if (brackets == 0) {
        std::size_t marker = 0;
        if ((rest[0] == '-' || rest[0] == '+') && rest.size() >= 3 && rest[1] == close &&
            rest[2] == '}') {
          marker = 1;
        }
        if (rest.size() >= marker + 2 && rest[marker] == close && rest[marker + 1] == '}') {
          tokens_.push_back(
              {variable ? TokenKind::VariableEnd : TokenKind::BlockEnd, Reserved::None, line_, {}});
          if (marker && rest[0] == '-') {
            trim_next_ = Trim::All;
          } else if (!variable && !(marker && rest[0] == '+')) {
            trim_next_ = Trim::Newline;
          }
          pos_ += marker + 2;
          return {};
        }
      }
      if (auto status = lex_expression_token(rest, brackets); !status) {
        return status;
      }
    }
  }

  std::expected<void, Error> lex_expression_token(std::string_view rest, int& brackets) {
    const char c = rest[0];
    if (is_name_start(c)) {
      std::size_t n = 1;
      while (n < rest.size() && is_name_char(rest[n])) {
        ++n;
      }
      const std::string_view name = rest.substr(0, n);
      tokens_.push_back({TokenKind::Name, keyword_of(name), line_, name});
      pos_ += n;
      return {};
    }
    if (is_digit(c)) {
      return lex_number(rest);
    }
    if (c == '"' || c == '\'') {
      return lex_string(rest);
    }
    if (const std::size_t width = operator_width(rest); width != 0) {
      if (c == '(' || c == '[' || c == '{') {
        ++brackets;
      } else if ((c == ')' || c == ']' || c == '}') && brackets > 0) {
        --brackets;
      }
      tokens_.push_back({TokenKind::Operator, Reserved::None, line_, rest.substr(0, width)});
      pos_ += width;
      return {};
    }
    return std::unexpected(syntax_error("unexpected character"));
  }

  std::expected<void, Error> lex_number(std::string_view rest) {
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
    tokens_.push_back({is_float ? TokenKind::Float : TokenKind::Integer, Reserved::None, line_,
                       rest.substr(0, n)});
    pos_ += n;
    return {};
  }

  std::expected<void, Error> lex_string(std::string_view rest) {
    const char quote = rest[0];
    std::size_t n = 1;
    const std::uint32_t start_line = line_;
    while (n < rest.size() && rest[n] != quote) {
      if (rest[n] == '\\') {
        ++n;
      }
      if (n < rest.size() && rest[n] == '\n') {
        ++line_;
      }
      ++n;
    }
    if (n >= rest.size()) {
      return std::unexpected(syntax_error("unexpected end of string"));
    }
    tokens_.push_back({TokenKind::String, Reserved::None, start_line, rest.substr(1, n - 1)});
    pos_ += n + 1;
    return {};
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  Trim trim_next_ = Trim::None;
  std::vector<Token> tokens_;
};

}  // namespace

std::expected<std::vector<Token>, Error> tokenize(std::string_view source) {
  return Lexer(source).run();
}

}  // namespace vt::jinja

/*
 * Tokenizes a template source in one forward pass. find_open locates the next "{{" or "{%"; the
 * text before it becomes a text token, with any dash trimming applied, and the delimited body
 * becomes an output or tag token. A `raw` tag hands the scan to read_raw, which emits everything
 * up to a bare `endraw` as text, and a `liquid` tag is split by expand_liquid into one token per
 * line. pos_ and line_ advance together through advance_to, so each token carries the line of its
 * opener. strip_next_ carries a right-hand dash over to the next text emitted. Tokens are views
 * into the source, which must outlive them.
 */
#include "liquid/lexer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "liquid/text.h"

namespace vt::liquid {

namespace {

// The largest number of source bytes quoted in an unclosed-delimiter trace; the quote is further
// cut at its first line break.
constexpr std::size_t kTraceExcerpt = 40;

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Line breaks are sparse in templates, so jumping between them beats looking at every byte.
std::uint32_t count_line_breaks(std::string_view text) {
  std::uint32_t count = 0;
  const char* end = text.data() + text.size();
  // Each memchr hit is counted as the loop steps past it, so "a\nb\n" gives 2.
  for (const char* p = text.data(); p < end; ++count, ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) {
      break;
    }
  }
  return count;
}

// Splits "name rest" into its name and the trimmed rest.
void split_name(std::string_view body, std::string_view& name, std::string_view& markup) {
  body = trim(body);
  // The name is the leading run of word characters, so " if x > 1 " gives "if" and "x > 1". A body
  // that starts with any other character gives an empty name, with all of it as markup.
  std::size_t n = 0;
  while (n < body.size() && is_word_char(body[n])) {
    ++n;
  }
  name = body.substr(0, n);
  markup = trim_left(body.substr(n));
}

class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  std::expected<std::vector<Token>, Error> run();

 private:
  // Finds the next "{{" or "{%" at or after `from`.
  std::size_t find_open(std::size_t from) const;
  void emit_text(std::string_view text, bool strip_right);
  void advance_to(std::size_t pos);
  Error unclosed(std::size_t open, const char* message) const;
  // Emits the raw body after a `raw` tag that ends at `pos`; returns the position after
  // `endraw`, or npos when it is missing.
  std::size_t read_raw(std::size_t pos);
  void expand_liquid(const Token& tag);

  std::string_view source_;
  std::vector<Token> tokens_;
  // pos_ is the start of the source not yet consumed, and line_ is the line on which pos_ lies.
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  // Set from a right-hand dash, this trims the start of the next text emitted.
  bool strip_next_ = false;
};

std::size_t Lexer::find_open(std::size_t from) const {
  // memchr scans one byte short of the end so that `at + 1` is always in range; a '{' in the last
  // byte can never open anything.
  while (from + 1 < source_.size()) {
    const void* hit = std::memchr(source_.data() + from, '{', source_.size() - from - 1);
    if (hit == nullptr) {
      return std::string_view::npos;
    }
    const std::size_t at = static_cast<const char*>(hit) - source_.data();
    const char next = source_[at + 1];
    if (next == '{' || next == '%') {
      return at;
    }
    from = at + 1;
  }
  return std::string_view::npos;
}

// strip_next_ is cleared even when the text ends up empty, so a dash reaches only the text
// directly after its delimiter.
void Lexer::emit_text(std::string_view text, bool strip_right) {
  if (strip_next_) {
    text = trim_left(text);
  }
  if (strip_right) {
    text = trim_right(text);
  }
  strip_next_ = false;
  if (!text.empty()) {
    tokens_.push_back({Token::Kind::Text, {}, text, text, line_});
  }
}

void Lexer::advance_to(std::size_t pos) {
  // `pos` must not be before pos_. Only the breaks between the two positions are counted, which
  // keeps the whole pass linear.
  line_ += count_line_breaks(source_.substr(pos_, pos - pos_));
  pos_ = pos;
}

Error Lexer::unclosed(std::size_t open, const char* message) const {
  // The excerpt starts at the opener and stops at the first line break, or at most kTraceExcerpt
  // bytes in.
  std::string_view excerpt = source_.substr(open, kTraceExcerpt);
  excerpt = excerpt.substr(0, excerpt.find('\n'));
  return Error(message).with_detail("line", std::to_string(line_)).with_trace(std::string(excerpt));
}

std::size_t Lexer::read_raw(std::size_t pos) {
  // The next "%}" is remembered, so that many "{%" before one "%}" are not rescanned.
  std::size_t close = 0;
  // Only "{%" openers can hold `endraw`; "{{" openers inside the raw body are skipped.
  for (std::size_t at = find_open(pos); at != std::string_view::npos; at = find_open(at + 2)) {
    if (source_[at + 1] != '%') {
      continue;
    }
    // A remembered closer that still lies after this opener's body is the next "%}" for it as
    // well, so no new search is needed.
    if (close < at + 2) {
      close = source_.find("%}", at + 2);
    }
    if (close == std::string_view::npos) {
      break;
    }
    std::string_view body = source_.substr(at + 2, close - at - 2);
    const bool strip_left = !body.empty() && body.front() == '-';
    const bool strip_right = !body.empty() && body.back() == '-';
    std::string_view name;
    std::string_view markup;
    // The dashes are cut off before the name is read, because '-' is not a word character and
    // would otherwise leave the name empty.
    split_name(body.substr(strip_left ? 1 : 0, body.size() - strip_left - strip_right), name,
               markup);
    // Only a bare "{% endraw %}" ends the block; "{% endraw x %}" stays inside the raw text.
    if (name != "endraw" || !markup.empty()) {
      continue;
    }
    // A left-hand dash on `endraw` trims the end of the raw text. The `raw` tag's own right-hand
    // dash, already in strip_next_, trims its start.
    emit_text(source_.substr(pos, at - pos), strip_left);
    strip_next_ = strip_right;
    return close + 2;
  }
  return std::string_view::npos;
}

void Lexer::expand_liquid(const Token& tag) {
  std::string_view rest = tag.markup;
  // The markup starts after the blanks and line breaks that follow the tag's name.
  std::uint32_t line =
      tag.line +
      count_line_breaks(std::string_view(
          tag.source.data(), static_cast<std::size_t>(tag.markup.data() - tag.source.data())));
  while (!rest.empty()) {
    // Each line ends at the next '\n', or at the end of the markup for the last line.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view text = trim(rest.substr(0, end));
    if (!text.empty()) {
      // The trimmed line is both the token's source, used in traces, and the text split into name
      // and markup.
      Token token{Token::Kind::Tag, {}, {}, text, line};
      split_name(text, token.name, token.markup);
      // An `echo` line becomes an output token with the rest of the line as its expression.
      if (token.name == "echo") {
        token.kind = Token::Kind::Output;
        token.name = {};
      }
      tokens_.push_back(token);
    }
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    // The line number rises even for blank lines, so later tokens keep their true lines.
    ++line;
  }
}

std::expected<std::vector<Token>, Error> Lexer::run() {
  while (true) {
    const std::size_t open = find_open(pos_);
    if (open == std::string_view::npos) {
      emit_text(source_.substr(pos_), false);
      return std::move(tokens_);
    }
    const bool is_output = source_[open + 1] == '{';
    // A dash right after the opener trims the end of the text before it.
    const bool strip_left = open + 2 < source_.size() && source_[open + 2] == '-';
    emit_text(source_.substr(pos_, open - pos_), strip_left);
    advance_to(open);

    // Output closes only at "}}" and tags only at "%}", each searched for from just after the
    // opener.
    const std::size_t close = source_.find(is_output ? "}}" : "%}", open + 2);
    if (close == std::string_view::npos) {
      return std::unexpected(unclosed(open, is_output ? "Unclosed output" : "Unclosed tag"));
    }
    const std::size_t body_begin = open + 2 + (strip_left ? 1 : 0);
    // For "{{- x -}}", open is 0, body_begin is 3, close is 7, and source_[6] is '-', so the body
    // is " x " and the markup is "x". The `close > body_begin` test keeps a dash that belongs to
    // the opener from counting twice.
    const bool strip_right = close > body_begin && source_[close - 1] == '-';
    const std::string_view body = source_.substr(body_begin, close - body_begin - strip_right);
    Token token{is_output ? Token::Kind::Output : Token::Kind::Tag,
                {},
                {},
                source_.substr(open, close + 2 - open),
                line_};
    if (is_output) {
      token.markup = trim(body);
    } else {
      split_name(body, token.name, token.markup);
    }
    std::size_t next = close + 2;
    // This is set before read_raw so that a `raw` tag's right-hand dash trims the start of its
    // body.
    strip_next_ = strip_right;
    if (token.kind == Token::Kind::Tag && token.name == "raw") {
      next = read_raw(next);
      if (next == std::string_view::npos) {
        // The error points at the `raw` tag itself.
        return std::unexpected(error_at(token, "Unclosed block", {{"expected", "endraw"}}));
      }
    } else if (token.kind == Token::Kind::Tag && token.name == "liquid") {
      // The `liquid` tag yields only the tokens for its lines, not one for itself.
      expand_liquid(token);
    } else {
      tokens_.push_back(token);
    }
    // Line breaks inside the delimiters, and inside any raw body, are counted here, after the
    // token already has its line.
    advance_to(next);
  }
}

}  // namespace

std::expected<std::vector<Token>, Error> tokenize(std::string_view source) {
  // Each call gets a fresh Lexer, so no state is shared between calls.
  return Lexer(source).run();
}

Error error_at(const Token& token, std::string message, Details details) {
  // Details come first, in the given order, then the token's line and the token's text as the
  // trace.
  Error error(std::move(message));
  for (auto& [name, value] : details) {
    error.add_detail(std::move(name), std::move(value));
  }
  return std::move(error)
      .with_detail("line", std::to_string(token.line))
      .with_trace(std::string(token.source));
}

}  // namespace vt::liquid

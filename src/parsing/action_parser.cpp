#include "parsing/action_parser.h"

#include <re2/re2.h>

#include <utility>
#include <vector>

#include "parsing/tool_patterns.h"
#include "parsing/tool_patterns_records.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vt::parsing {
namespace {

using State = ActionParseState;
using Kind = ParamValueKind;

// Byte lengths of the literal keys that start the key patterns, the longest spelling included.
constexpr std::size_t kToolCallIdKeyLength = 15;  // "tool_call_id":
constexpr std::size_t kToolNameKeyLength = 12;    // "tool_name":
constexpr std::size_t kParametersKeyLength = 13;  // "parameters":

}  // namespace

// One call of parse: the steps over the pending text, each a tail step of a loop.
class ActionParser::Run {
 public:
  Run(ActionParser& parser, const ToolCallSwitches& switches, OutputSink& out)
      : p_(parser), a_(parser.action_), switches_(switches), records_(out, a_.tool_index) {}

  Step dispatch(std::string_view text) {
    switch (a_.state) {
      case State::BeforeTool:
      case State::AfterTool:
        return handle_before_tool(text, switches_.expect_tool_call_id);
      case State::BeforeToolName:
        return handle_before_tool(text, false);
      case State::InToolCallId:
      case State::InToolName:
      case State::InParamName:
        return quoted_text(text);
      case State::BeforeParameters:
        return parameters(text);
      case State::AfterParamName:
        return colon(text);
      case State::BetweenParams:
        return next_name(text);
      case State::InParamValue:
        switch (a_.value_kind) {
          case Kind::Beginning:
            return handle_param_value_beginning(text);
          case Kind::ComplexType:
            return handle_param_value_complex_type(text);
          case Kind::BasicType:
            return handle_param_value_basic_type(text);
          case Kind::EndType:
            return handle_param_value_end_type(text);
        }
        break;
      case State::RawParameters:
        return raw_parameters(text);
    }
    return {};
  }

 private:
  // Whether nothing but white space arrived since the last search of the held text; a key
  // pattern or a brace needs a character that is not white space to match.
  bool only_white_space_added(std::string_view text) {
    ScanProgress& scan = p_.scan_;
    const bool unchanged =
        scan.second > 0 && scan.second <= text.size() &&
        whitespace::leading_length(text.substr(scan.second)) == text.size() - scan.second;
    scan.second = text.size();
    return unchanged;
  }

  Step handle_before_tool(std::string_view text, bool expect_id) {
    if (only_white_space_added(text))
      return Step::stop(0);
    const re2::RE2& key = expect_id ? patterns::tool_call_id_regex() : patterns::tool_name_regex();
    const auto match = patterns::search(key, text, p_.scan_.from);
    if (!match) {
      p_.scan_.from =
          key_resume_point(text, expect_id ? kToolCallIdKeyLength : kToolNameKeyLength, false);
      return Step::stop(0);
    }
    a_.state = expect_id ? State::InToolCallId : State::InToolName;
    a_.value_not_started = true;
    return Step::advance(match->end);
  }

  Step quoted_text(std::string_view text) {
    bool escaped = p_.scan_.flag;
    std::size_t quote = std::string_view::npos;
    for (std::size_t i = p_.scan_.from; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\') {
        escaped = !escaped;
        continue;
      }
      if (c == '"' && !escaped) {
        quote = i;
        break;
      }
      escaped = false;
    }
    if (quote == std::string_view::npos) {
      p_.scan_.from = text.size();
      p_.scan_.flag = escaped;
      return Step::stop(0);
    }
    const std::string_view piece = text.substr(0, quote);
    switch (a_.state) {
      case State::InToolCallId:
        send_tool_call_id_chunk(piece);
        a_.state = State::BeforeToolName;
        break;
      case State::InToolName:
        send_tool_name_chunk(piece);
        a_.state = State::BeforeParameters;
        break;
      default:
        send_param_name_chunk(piece);
        a_.state = State::AfterParamName;
        break;
    }
    return Step::advance(quote + 1);
  }

  // The earlier of a "}" and a match of the parameters key decides, so that a whole text gives the
  // same calls as the same text streamed token by token.
  Step parameters(std::string_view text) {
    if (only_white_space_added(text))
      return Step::stop(0);
    const std::size_t brace = text.find('}', p_.scan_.from);
    const std::size_t limit = brace == std::string_view::npos ? text.size() : brace;
    if (const auto key =
            patterns::search(patterns::param_regex(), text.substr(0, limit), p_.scan_.from)) {
      if (switches_.stream_processed_params) {
        a_.state = State::InParamName;
        return Step::advance(key->end);
      }
      // The key matched, so the shorter raw key matches too, at the latest where it did.
      const auto raw_key = patterns::search(patterns::raw_param_regex(), text);
      a_.state = State::RawParameters;
      return Step::advance(raw_key->end);
    }
    if (brace != std::string_view::npos) {
      ++a_.tool_index;
      a_.param_name.clear();
      a_.state = State::AfterTool;
      return Step::advance(brace);
    }
    p_.scan_.from = key_resume_point(text, kParametersKeyLength, true);
    return Step::stop(0);
  }

  Step colon(std::string_view text) {
    const std::size_t colon = text.find(':', p_.scan_.from);
    if (colon == std::string_view::npos) {
      p_.scan_.from = text.size();
      return Step::stop(0);
    }
    // Every match of the pattern holds the first colon, so its end is found from there.
    const auto match = patterns::search(patterns::param_name_regex(), text, colon);
    a_.state = State::InParamValue;
    return Step::advance(match->end);
  }

  Step next_name(std::string_view text) {
    const std::size_t quote = text.find('"', p_.scan_.from);
    if (quote == std::string_view::npos) {
      p_.scan_.from = text.size();
      return Step::stop(0);
    }
    a_.state = State::InParamName;
    return Step::advance(quote + 1);
  }

  Step handle_param_value_beginning(std::string_view text) {
    const std::size_t from = p_.scan_.from;
    const std::size_t lead = from + whitespace::leading_length(text.substr(from));
    if (lead == text.size()) {
      p_.scan_.from = lead;
      return Step::stop(0);
    }
    const char first = text[lead];
    if (first == '[' || first == '{' || first == '"') {
      a_.value_kind = Kind::ComplexType;
    } else if (first == '}' || first == ',') {
      a_.value_kind = Kind::EndType;
    } else {
      a_.value_kind = Kind::BasicType;
    }
    // The value begins at its first character, as when the colon's pattern took the white space
    // before it: fed to the JSON check, white space that JSON does not allow would keep the value
    // from ever completing.
    return Step::advance(lead);
  }

  Step handle_param_value_basic_type(std::string_view text) {
    const std::size_t end = text.find_first_of("},", p_.scan_.from);
    if (end == std::string_view::npos) {
      const std::size_t consumed =
          send_param_value_chunk(text, false, p_.scan_.white.start_in(text));
      p_.scan_.from = text.size() - consumed;
      p_.scan_.white.drop_front(consumed);
      return Step::stop(consumed);
    }
    send_param_value_chunk(text.substr(0, end), true);
    a_.value_kind = Kind::EndType;
    return Step::advance(end);
  }

  Step handle_param_value_complex_type(std::string_view text) {
    // White space never completes a JSON value, so trailing white space, which an unfinished
    // piece leaves pending, is fed only once something follows it.
    const std::size_t feedable = p_.scan_.white.start_in(text);
    // Unreported values are held whole, so their leading white space is not measured again.
    const bool will_consume =
        switches_.stream_tool_actions &&
        (a_.value_not_started ? whitespace::leading_length(text) : 0) < feedable;
    const std::size_t from = std::min(p_.fed_ahead_, feedable);
    if (!will_consume && p_.fed_ahead_ == 0 && feedable > 0) {
      p_.json_buffer_before_held_ = a_.json_buffer;
    }
    const auto complete = a_.json_buffer.feed(text.substr(from, feedable - from));
    if (complete) {
      const std::size_t end = from + *complete;
      a_.json_buffer.reset();
      p_.fed_ahead_ = 0;
      a_.value_kind = Kind::EndType;
      send_param_value_chunk(text.substr(0, end), true);
      return Step::advance(end);
    }
    if (will_consume) {
      p_.fed_ahead_ = 0;
      const std::size_t consumed = send_param_value_chunk(text, false, feedable);
      p_.scan_.white.drop_front(consumed);
      return Step::stop(consumed);
    }
    p_.fed_ahead_ = feedable;
    return Step::stop(0);
  }

  Step handle_param_value_end_type(std::string_view text) {
    const std::size_t from = p_.scan_.from;
    const std::size_t lead = from + whitespace::leading_length(text.substr(from));
    if (lead == text.size()) {
      p_.scan_.from = lead;
      return Step::stop(0);
    }
    a_.value_not_started = true;
    a_.value_kind = Kind::Beginning;
    a_.json_buffer.reset();
    a_.param_name.clear();
    if (text[lead] == '}') {
      ++a_.tool_index;
      a_.state = State::AfterTool;
    } else {
      a_.state = State::BetweenParams;
    }
    return Step::advance(lead + char_length(text, lead));
  }

  Step raw_parameters(std::string_view text) {
    const auto complete = a_.json_buffer.feed(text);
    if (!complete) {
      send_raw_param_chunk_without_indentation(text);
      return Step::stop(text.size());
    }
    send_raw_param_chunk_without_indentation(text.substr(0, *complete));
    ++a_.tool_index;
    a_.json_buffer.reset();
    a_.state = State::AfterTool;
    return Step::advance(*complete);
  }

  bool emits(std::string_view piece) const {
    return switches_.stream_tool_actions && !piece.empty();
  }

  void send_tool_call_id_chunk(std::string_view piece) {
    if (emits(piece))
      records_.id(std::string(piece));
  }

  void send_tool_name_chunk(std::string_view piece) {
    if (emits(piece))
      records_.name(std::string(piece));
  }

  void send_param_name_chunk(std::string_view piece) {
    if (!emits(piece))
      return;
    a_.param_name = std::string(piece);
    records_.param(a_.param_name, "");
  }

  // Emits the trimmed piece of a value; returns the bytes it consumes: all of a last piece, and of
  // an unfinished one up to the end of what was emitted (trailing white space stays pending).
  // `trailing` is where the piece's trailing white space begins, when known.
  std::size_t send_param_value_chunk(std::string_view piece, bool last,
                                     std::size_t trailing = std::string_view::npos) {
    if (!switches_.stream_tool_actions)
      return last ? piece.size() : 0;
    const std::size_t lead = a_.value_not_started ? whitespace::leading_length(piece) : 0;
    if (trailing == std::string_view::npos)
      trailing = piece.size() - whitespace::trailing_length(piece);
    const std::size_t end = std::max(lead, trailing);
    const std::string_view body = piece.substr(lead, end - lead);
    if (emits(body)) {
      records_.param(a_.param_name, std::string(body));
      a_.value_not_started = false;
      return last ? piece.size() : end;
    }
    return last ? piece.size() : 0;
  }

  // Drops up to eight white-space characters at the start of every line.
  void send_raw_param_chunk_without_indentation(std::string_view piece) {
    std::string kept;
    kept.reserve(piece.size());
    std::size_t pos = 0;
    while (pos < piece.size()) {
      const std::size_t start = pos;
      const char32_t scalar = utf8::next_scalar(piece, pos);
      if (scalar == '\n') {
        p_.raw_line_indent_ = 0;
        p_.raw_line_started_ = false;
      } else if (whitespace::is_white_space(scalar)) {
        if (!p_.raw_line_started_ && p_.raw_line_indent_ < 8) {
          ++p_.raw_line_indent_;
          continue;
        }
      } else {
        p_.raw_line_started_ = true;
      }
      kept.append(piece, start, pos - start);
    }
    if (emits(kept))
      records_.arguments(std::move(kept));
  }

  ActionParser& p_;
  FilterAction& a_;
  const ToolCallSwitches& switches_;
  ToolCallRecords records_;
};

void ActionParser::drop_held_text() {
  scan_ = {};
  if (fed_ahead_ > 0) {
    action_.json_buffer = json_buffer_before_held_;
    fed_ahead_ = 0;
  }
}

ParseStep ActionParser::parse(std::string_view text, const ToolCallSwitches& switches) {
  return parse_into_list(*this, text, switches);
}

std::size_t ActionParser::parse(std::string_view text, const ToolCallSwitches& switches,
                                OutputSink& out) {
  // An escape sequence is never cut in two: a last backslash waits for the character it escapes,
  // and the text before it is read as if the text were cut there.
  if (text.ends_with('\\'))
    text.remove_suffix(1);
  if (text.empty())
    return 0;
  Run run(*this, switches, out);
  return run_steps(text, scan_, [&run](std::string_view rest) { return run.dispatch(rest); });
}

}  // namespace vt::parsing

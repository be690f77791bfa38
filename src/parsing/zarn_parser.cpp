/*
 * Streams flat zarn tool calls as a three-state machine that Run advances one step at a time:
 * outside a call it waits for the opening call tag, inside a call it looks for the next parameter
 * tag or the closing call tag, and inside a parameter it passes the body on until the closing
 * parameter tag. Output goes to the sink either as one JSON arguments text built piece by piece
 * (the raw style) or as pieces under each parameter's name. The parser's fields carry state
 * between texts, and ScanProgress keeps split tags from being searched again from their start.
 */
#include "parsing/zarn_parser.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "parsing/find_partial.h"
#include "parsing/tool_patterns_records.h"
#include "parsing/zarn_text.h"

namespace vt::parsing {
namespace {

using State = ZarnParseState;

constexpr std::string_view kOpenCall = "<zarn:tool_call ";
constexpr std::string_view kCloseCall = "</zarn:tool_call>";
constexpr std::string_view kOpenParam = "<zarn:tool_param ";
constexpr std::string_view kCloseParam = "</zarn:tool_param>";

// Start of the part of `text` in which a tag of `tag_length` bytes may still begin.
std::size_t literal_resume_point(std::string_view text, std::size_t tag_length) {
  // Every start before this point already had a whole tag's length of bytes after it and was ruled
  // out; e.g. 20 bytes of text and a 16-byte tag resume at 5, where only 15 bytes remain.
  return text.size() >= tag_length ? text.size() - (tag_length - 1) : 0;
}

}  // namespace

class ZarnParser::Run {
 public:
  Run(ZarnParser& parser, const ToolCallSwitches& switches, OutputSink& out)
      : p_(parser), switches_(switches), records_(out, p_.zarn_tool_index_) {}

  Step dispatch(std::string_view text) {
    switch (p_.zarn_state_) {
      case State::OutsideToolCall:
        return outside_tool_call(text);
      case State::InToolCall:
        return in_tool_call(text);
      case State::InToolParam:
        return in_tool_param(text);
    }
    return {};
  }

 private:
  bool raw_style() const { return !switches_.stream_processed_params; }

  // The position of the '>' that ends the tag starting at `tag`; none while it has not arrived,
  // and the scan then resumes at this tag, searching for '>' only past what it has seen.
  std::optional<std::size_t> tag_end(std::string_view text, std::size_t tag,
                                     std::size_t attributes) {
    ScanProgress& scan = p_.scan_;
    // Starting at scan.second skips the bytes already seen without a '>' when a tag was split
    // across texts.
    const std::size_t close = text.find('>', std::max(attributes, scan.second));
    if (close == std::string_view::npos) {
      scan.from = tag;
      scan.second = text.size();
      return std::nullopt;
    }
    return close;
  }

  Step outside_tool_call(std::string_view text) {
    ScanProgress& scan = p_.scan_;
    const std::size_t tag = text.find(kOpenCall, scan.from);
    if (tag == std::string_view::npos) {
      // Held text always holds more than white space, which is consumed at once.
      if (scan.from == 0 && is_all_white_space(text))
        return Step::stop(text.size());
      // No opening tag yet: the text is kept and the next search resumes where a tag cut off by
      // the end could still start.
      scan.from = literal_resume_point(text, kOpenCall.size());
      return Step::stop(0);
    }
    const std::size_t attributes = tag + kOpenCall.size();
    const std::optional<std::size_t> close = tag_end(text, tag, attributes);
    if (!close)
      return Step::stop(0);
    const std::string_view written = text.substr(attributes, *close - attributes);
    const std::string id = decode_xml_entities(extract_attr(written, "id").value_or(""));
    const std::string name = decode_xml_entities(extract_attr(written, "name").value_or(""));
    if (switches_.stream_tool_actions) {
      if (!id.empty())
        records_.id(id);
      if (!name.empty())
        records_.name(name);
    }
    // A new call starts with no parameters written, which decides between '{' and ', ' before the
    // first key.
    p_.has_params_ = false;
    p_.zarn_state_ = State::InToolCall;
    return Step::advance(*close + 1);
  }

  Step in_tool_call(std::string_view text) {
    ScanProgress& scan = p_.scan_;
    // Both tags are searched and the one that starts first is handled, so a parameter before the
    // closing call tag is read first.
    const auto param = open_param_.find(text, scan.from, [](std::string_view t, std::size_t from) {
      return find_literal(t, kOpenParam, from);
    });
    const auto close = close_call_.find(text, scan.from, [](std::string_view t, std::size_t from) {
      return find_literal(t, kCloseCall, from);
    });
    if (param && (!close || param->start < close->start))
      return handle_zarn_open_param(text, param->start);
    if (close)
      return handle_zarn_close_tool_call(close->start);
    scan.from = literal_resume_point(text, std::max(kOpenParam.size(), kCloseCall.size()));
    return Step::stop(0);
  }

  Step handle_zarn_open_param(std::string_view text, std::size_t tag) {
    const std::size_t attributes = tag + kOpenParam.size();
    // No closing call tag can begin before this tag, so it stays the one to read.
    const std::optional<std::size_t> close = tag_end(text, tag, attributes);
    if (!close)
      return Step::stop(0);
    const std::string_view written = text.substr(attributes, *close - attributes);
    std::string name = decode_xml_entities(extract_attr(written, "name").value_or(""));
    // Any value other than "false", including a missing attribute, makes the parameter a string,
    // whose body is quoted and escaped.
    const bool is_string = extract_attr(written, "string") != "false";
    if (switches_.stream_tool_actions) {
      if (raw_style()) {
        // For a parameter named a in a call that already has one, this writes , "a": and then an
        // opening quote if it is a string.
        const std::string key = "\"" + json_escape_string_content(name) + "\": ";
        records_.arguments((p_.has_params_ ? ", " : "{") + key);
        p_.has_params_ = true;
        if (is_string)
          records_.arguments("\"");
      } else {
        // An empty piece is recorded under the name before any body, then the opening quote of a
        // string.
        records_.param(name, "");
        if (is_string)
          records_.param(name, "\"");
      }
    }
    p_.zarn_param_name_ = std::move(name);
    p_.param_is_string_ = is_string;
    p_.zarn_state_ = State::InToolParam;
    return Step::advance(*close + 1);
  }

  Step handle_zarn_close_tool_call(std::size_t tag) {
    if (switches_.stream_tool_actions && raw_style()) {
      // A call with no parameters still closes as {}; e.g. one string parameter a with body x
      // gives {"a": "x"} in all.
      records_.arguments(p_.has_params_ ? "}" : "{}");
    }
    ++p_.zarn_tool_index_;
    p_.has_params_ = false;
    p_.zarn_param_name_.clear();
    p_.zarn_state_ = State::OutsideToolCall;
    return Step::advance(tag + kCloseCall.size());
  }

  Step in_tool_param(std::string_view text) {
    static constexpr std::array<std::string_view, 1> kKeys = {kCloseParam};
    // A partial match at the end of the text means the closing tag may still be arriving; that
    // part stays out of the body.
    const SpecialTokenMatch close = find_partial(text, kKeys);
    const BodyPiece body = split_body(text, close, switches_.zarn_decode_xml_text);
    const bool closed = body.closed;
    if (switches_.stream_tool_actions && (closed || !body.ready.empty())) {
      std::string content = body_text(body, switches_.zarn_decode_xml_text);
      std::string piece =
          p_.param_is_string_ ? json_escape_string_content(content) : std::move(content);
      if (p_.param_is_string_ && closed)
        piece += '"';
      if (!piece.empty()) {
        if (raw_style()) {
          records_.arguments(std::move(piece));
        } else {
          records_.param(p_.zarn_param_name_, std::move(piece));
        }
      }
    }
    if (!closed)
      return Step::stop(body.body.size() - body.held.size());
    p_.zarn_state_ = State::InToolCall;
    return Step::advance(close.start + kCloseParam.size());
  }

  ZarnParser& p_;
  const ToolCallSwitches& switches_;
  ToolCallRecords records_;
  // Tags found ahead of the current step in this call's text.
  RememberedSearch open_param_;
  RememberedSearch close_call_;
};

void ZarnParser::drop_held_text() {
  // The scan positions refer to the discarded text, so they must not be reused.
  scan_ = {};
  nested_.drop_held_text();
}

ParseStep ZarnParser::parse(std::string_view text, const ToolCallSwitches& switches) {
  return parse_into_list(*this, text, switches);
}

std::size_t ZarnParser::parse(std::string_view text, const ToolCallSwitches& switches,
                              OutputSink& out) {
  if (text.empty())
    return 0;
  // With the nested switch all text goes to the nested parser, which keeps its own state.
  if (switches.zarn_nested_xml)
    return nested_.parse(text, switches, out);
  Run run(*this, switches, out);
  return run_steps(text, scan_, [&run](std::string_view rest) { return run.dispatch(rest); });
}

}  // namespace vt::parsing

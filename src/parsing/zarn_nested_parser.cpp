#include "parsing/zarn_nested_parser.h"

#include <utility>

#include "parsing/tool_patterns.h"
#include "parsing/tool_patterns_records.h"
#include "parsing/zarn_text.h"
#include "util/whitespace.h"

namespace vt::parsing {
namespace {

using State = ZarnNestedState;
using Container = ZarnContainerKind;

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view skip_ascii_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_ascii_space(text[pos]))
    ++pos;
  return text.substr(pos);
}

// "<", "</", then optional white space, then a prefix of the tag name, or the whole name followed
// by white space only: what may still become a closing value tag.
bool is_partial_value_close(std::string_view tail) {
  constexpr std::string_view kName = "zarn:value";
  if (tail == "<")
    return true;
  if (!tail.starts_with("</"))
    return false;
  const std::string_view rest = skip_ascii_space(tail.substr(2));
  if (rest.size() < kName.size())
    return kName.starts_with(rest);
  return rest.starts_with(kName) && skip_ascii_space(rest.substr(kName.size())).empty();
}

// Where a search for a tag pattern resumes once text[from, end) has no match. A match still to
// come ends at its only ">", so it starts after the last ">" searched, and it needs a "<": it
// begins at the first "<" after that ">" or, failing one, in the trailing white space. Resuming at
// that "<" rather than at the white space before it changes no outcome: the white space is consumed
// with the tag, and of two tags the one with the earlier "<" still comes first.
std::size_t tag_resume_point(std::string_view text, std::size_t from) {
  const std::size_t last_close = text.substr(from).rfind('>');
  const std::size_t start = last_close == std::string_view::npos ? from : from + last_close + 1;
  const std::size_t open = text.find('<', start);
  if (open != std::string_view::npos)
    return open;
  return text.size() - whitespace::trailing_length(text.substr(start));
}

}  // namespace

SpecialTokenMatch find_leaf_value_close(std::string_view text) {
  if (const auto match = patterns::search(patterns::value_close_in_leaf_re(), text)) {
    return {SpecialTokenMatch::Kind::Full, match->start,
            text.substr(match->start, match->end - match->start)};
  }
  const std::size_t last = text.rfind('<');
  if (last != std::string_view::npos && is_partial_value_close(text.substr(last))) {
    return {SpecialTokenMatch::Kind::Partial, last, {}};
  }
  return {};
}

class ZarnNestedParser::Run {
 public:
  Run(ZarnNestedParser& parser, const ToolCallSwitches& switches, std::vector<FilterOutput>& out)
      : p_(parser), a_(parser.action_), switches_(switches), records_(out, a_.tool_index) {}

  Step dispatch(std::string_view text) {
    switch (a_.state) {
      case State::OutsideToolCall:
        return outside_tool_call(text);
      case State::InToolCall:
        return between_tags(text, patterns::tool_call_close_re());
      case State::InContainer:
        return between_tags(text, patterns::value_close_re());
      case State::InJsonLeaf:
      case State::InStringLeaf:
        return leaf(text);
    }
    return {};
  }

 private:
  Step outside_tool_call(std::string_view text) {
    const auto match = patterns::search(patterns::tool_call_open_re(), text, p_.scan_.from);
    if (!match) {
      // Held text always holds more than white space, which is consumed at once.
      if (p_.scan_.from == 0 && is_all_white_space(text))
        return Step::stop(text.size());
      p_.scan_.from = tag_resume_point(text, p_.scan_.from);
      return Step::stop(0);
    }
    const std::string id = decode_xml_entities(extract_attr(match->group, "id").value_or(""));
    const std::string name = decode_xml_entities(extract_attr(match->group, "name").value_or(""));
    if (switches_.stream_tool_actions) {
      if (!id.empty())
        records_.id(id);
      if (!name.empty())
        records_.name(name);
    }
    a_.stack.assign(1, {Container::Root, false});
    a_.state = State::InToolCall;
    return Step::advance(match->end);
  }

  // In a call or a container: the next opening value tag, unless `close` comes first.
  Step between_tags(std::string_view text, const re2::RE2& close_pattern) {
    const auto open = patterns::search(patterns::value_open_re(), text, p_.scan_.from);
    const auto close = patterns::search(close_pattern, text, p_.scan_.from);
    if (open && (!close || open->start < close->start)) {
      handle_nested_open_value(open->group);
      return Step::advance(open->end);
    }
    if (!close) {
      p_.scan_.from = tag_resume_point(text, p_.scan_.from);
      return Step::stop(0);
    }
    if (a_.state == State::InToolCall) {
      close_tool_call();
    } else {
      close_container();
    }
    return Step::advance(close->end);
  }

  void close_tool_call() {
    if (switches_.stream_tool_actions && !switches_.stream_processed_params) {
      const bool has_entries = !a_.stack.empty() && a_.stack.front().flag;
      records_.arguments(has_entries ? "}" : "{}");
    }
    ++a_.tool_index;
    a_.stack.clear();
    a_.param_name.clear();
    a_.state = State::OutsideToolCall;
  }

  void close_container() {
    const Container top = a_.stack.back().kind;
    if (top != Container::Root) {
      emit_nested_stream_delta(top == Container::Dict ? "}" : "]");
      a_.stack.pop_back();
    }
    a_.state = after_value_state();
  }

  State after_value_state() const {
    return a_.stack.size() <= 1 ? State::InToolCall : State::InContainer;
  }

  void handle_nested_open_value(std::string_view attributes) {
    std::optional<std::string> name;
    if (const auto written = extract_attr(attributes, "name")) {
      name = decode_xml_entities(*written);
    }
    const std::string_view type = extract_attr(attributes, "type").value_or("");
    if (type == "dict" || type == "list") {
      const bool dict = type == "dict";
      emit_nested_container_open(name, dict ? '{' : '[');
      a_.stack.push_back({dict ? Container::Dict : Container::List, true});
      a_.state = State::InContainer;
    } else if (type == "json") {
      emit_nested_stream_delta(begin_nested_entry(name));
      a_.state = State::InJsonLeaf;
      a_.leaf_has_content = false;
    } else {
      emit_nested_leaf_open(name);
      a_.state = State::InStringLeaf;
      a_.leaf_has_content = false;
    }
  }

  Step leaf(std::string_view text) {
    const SpecialTokenMatch close = find_leaf_value_close(text);
    const BodyPiece body = split_body(text, close, switches_.zarn_decode_xml_text);
    const bool closed = body.closed;
    if (switches_.stream_tool_actions && (closed || !body.ready.empty())) {
      std::string content = body_text(body, switches_.zarn_decode_xml_text);
      const bool string_leaf = a_.state == State::InStringLeaf;
      std::string piece = string_leaf ? json_escape_string_content(content) : std::move(content);
      if (string_leaf) {
        if (!piece.empty())
          a_.leaf_has_content = true;
        if (closed)
          piece += '"';
      } else if (!piece.empty()) {
        a_.leaf_has_content = true;
      } else if (closed && !a_.leaf_has_content) {
        piece = "null";
      }
      emit_nested_stream_delta(piece);
    }
    if (!closed)
      return Step::stop(body.body.size() - body.held.size());
    a_.state = after_value_state();
    return Step::advance(close.start + close.key.size());
  }

  // The entry's punctuation for the container on top of the stack; in the processed style a
  // top-level entry is announced by a parameter record instead.
  std::string begin_nested_entry(const std::optional<std::string>& name) {
    if (a_.stack.empty())
      return "";
    ZarnNestedContainer& top = a_.stack.back();
    const std::string key = "\"" + json_escape_string_content(name.value_or("")) + "\": ";
    std::string prefix;
    switch (top.kind) {
      case Container::Root:
        prefix = (top.flag ? ", " : "{") + key;
        top.flag = true;
        break;
      case Container::Dict:
        prefix = (top.flag ? "" : ", ") + key;
        top.flag = false;
        break;
      case Container::List:
        prefix = top.flag ? "" : ", ";
        top.flag = false;
        break;
    }
    if (!switches_.stream_tool_actions)
      return "";
    if (top.kind == Container::Root && switches_.stream_processed_params) {
      a_.param_name = name.value_or("");
      records_.param(a_.param_name, "");
      return "";
    }
    return prefix;
  }

  void emit_nested_container_open(const std::optional<std::string>& name, char bracket) {
    std::string piece = begin_nested_entry(name);
    piece += bracket;
    emit_nested_stream_delta(piece);
  }

  void emit_nested_leaf_open(const std::optional<std::string>& name) {
    std::string piece = begin_nested_entry(name);
    piece += '"';
    emit_nested_stream_delta(piece);
  }

  void emit_nested_stream_delta(std::string piece) {
    if (!switches_.stream_tool_actions || piece.empty())
      return;
    if (switches_.stream_processed_params) {
      records_.param(a_.param_name, std::move(piece));
    } else {
      records_.arguments(std::move(piece));
    }
  }

  ZarnNestedParser& p_;
  FilterZarnNestedAction& a_;
  const ToolCallSwitches& switches_;
  ToolCallRecords records_;
};

void ZarnNestedParser::drop_held_text() {
  scan_ = {};
}

ParseStep ZarnNestedParser::parse(std::string_view text, const ToolCallSwitches& switches) {
  return parse_zarn_nested_actions(text, switches);
}

ParseStep ZarnNestedParser::parse_zarn_nested_actions(std::string_view text,
                                                      const ToolCallSwitches& switches) {
  ParseStep result;
  Run run(*this, switches, result.outputs);
  result.consumed =
      run_steps(text, scan_, [&run](std::string_view rest) { return run.dispatch(rest); });
  return result;
}

}  // namespace vt::parsing

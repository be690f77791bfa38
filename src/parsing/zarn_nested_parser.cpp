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

// "<", "</", then optional white space, then a prefix of the tag name, or the whole name followed
// by white space only: what may still become a closing value tag. White space is the set the
// tag patterns match with `\s`, so that where the text was cut never changes where a body ends.
bool is_partial_value_close(std::string_view tail) {
  constexpr std::string_view kName = "zarn:value";
  if (tail == "<")
    return true;
  if (!tail.starts_with("</"))
    return false;
  const std::string_view rest = whitespace::trim_start(tail.substr(2));
  if (rest.size() < kName.size())
    return kName.starts_with(rest);
  return rest.starts_with(kName) && is_all_white_space(rest.substr(kName.size()));
}

// Where a search for a tag pattern resumes once text[from, end) has no match. A match still to
// come ends at its only ">", so it starts after the last ">" searched, and it needs a "<": it
// begins at the first "<" after that ">" or, failing one, past the end. Resuming at that "<"
// rather than at the white space before it changes no outcome: the white space is consumed with
// the tag, and of two tags the one with the earlier "<" still comes first.
std::size_t tag_resume_point(std::string_view text, std::size_t from) {
  const std::size_t last_close = text.substr(from).rfind('>');
  const std::size_t start = last_close == std::string_view::npos ? from : from + last_close + 1;
  const std::size_t open = text.find('<', start);
  return open == std::string_view::npos ? text.size() : open;
}

// Whether held text, searched without a match up to `scan.second`, may now hold a tag: every tag
// ends at a ">", so only a ">" among the new bytes can complete one. When none came, the resume
// point moves on over the new bytes alone.
bool may_hold_a_tag(std::string_view text, ScanProgress& scan) {
  if (scan.second == 0 || scan.second > text.size())
    return true;
  const std::string_view added = text.substr(scan.second);
  if (added.find('>') != std::string_view::npos)
    return true;
  if (scan.from >= scan.second) {
    const std::size_t open = added.find('<');
    scan.from = open == std::string_view::npos ? text.size() : scan.second + open;
  }
  scan.second = text.size();
  return false;
}

// Where a held closing tag stands in a leaf body, for the search to resume over new bytes only.
enum class CloseTail : std::uint8_t {
  None,         // the text ends in no partial closing tag
  Partial,      // it does
  SpaceGrowing  // it does, and white space appended keeps it one
};

CloseTail classify_close_tail(std::string_view tail) {
  if (!is_partial_value_close(tail))
    return CloseTail::None;
  if (tail.size() < 2)
    return CloseTail::Partial;
  const std::string_view rest = whitespace::trim_start(tail.substr(2));
  return rest.empty() || rest.starts_with("zarn:value") ? CloseTail::SpaceGrowing
                                                        : CloseTail::Partial;
}

}  // namespace

// find_leaf_value_close over a held leaf body, reading only what arrived since the last search:
// `scan.from` is where the held partial closing tag starts, `scan.second` the bytes searched and
// `scan.flag` whether white space keeps the tag partial.
SpecialTokenMatch find_leaf_value_close_resumed(std::string_view text, ScanProgress& scan) {
  const bool resumable = scan.second > 0 && scan.second <= text.size();
  const std::string_view added = resumable ? text.substr(scan.second) : text;
  if (resumable && scan.flag && is_all_white_space(added)) {
    scan.second = text.size();
    return {SpecialTokenMatch::Kind::Partial, scan.from, {}};
  }
  SpecialTokenMatch match;
  std::size_t tail = std::string_view::npos;
  if (!resumable) {
    match = find_leaf_value_close(text);
  } else if (added.find('>') != std::string_view::npos) {
    // A closing tag can only start at the held one or among the new bytes.
    match = find_leaf_value_close(text.substr(scan.from));
    match.start += scan.from;
  } else {
    const std::size_t last = added.rfind('<');
    tail = last == std::string_view::npos ? scan.from : scan.second + last;
  }
  CloseTail kind = CloseTail::None;
  if (match.kind == SpecialTokenMatch::Kind::Partial)
    tail = match.start;
  if (tail != std::string_view::npos) {
    kind = classify_close_tail(text.substr(tail));
    match = kind == CloseTail::None ? SpecialTokenMatch{}
                                    : SpecialTokenMatch{SpecialTokenMatch::Kind::Partial, tail, {}};
  }
  scan = {};
  if (kind != CloseTail::None) {
    scan.from = tail;
    scan.second = text.size();
    scan.flag = kind == CloseTail::SpaceGrowing;
  }
  return match;
}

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
  Run(ZarnNestedParser& parser, const ToolCallSwitches& switches, OutputSink& out)
      : p_(parser), a_(parser.action_), switches_(switches), records_(out, a_.tool_index) {}

  Step dispatch(std::string_view text) {
    switch (a_.state) {
      case State::OutsideToolCall:
        return outside_tool_call(text);
      case State::InToolCall:
        return between_tags(text, patterns::tool_call_close_re(), close_call_);
      case State::InContainer:
        return between_tags(text, patterns::value_close_re(), close_value_);
      case State::InJsonLeaf:
      case State::InStringLeaf:
        return leaf(text);
    }
    return {};
  }

 private:
  Step outside_tool_call(std::string_view text) {
    if (!may_hold_a_tag(text, p_.scan_))
      return Step::stop(0);
    const auto match = patterns::search(patterns::tool_call_open_re(), text, p_.scan_.from);
    if (!match) {
      // Held text always holds more than white space, which is consumed at once.
      if (p_.scan_.from == 0 && is_all_white_space(text))
        return Step::stop(text.size());
      hold(text);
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
  Step between_tags(std::string_view text, const re2::RE2& close_pattern,
                    RememberedSearch& closing) {
    if (!may_hold_a_tag(text, p_.scan_))
      return Step::stop(0);
    const auto search = [](const re2::RE2& pattern) {
      return [&pattern](std::string_view t, std::size_t from) {
        return patterns::search(pattern, t, from);
      };
    };
    const auto open = open_value_.find(text, p_.scan_.from, search(patterns::value_open_re()));
    const auto close = closing.find(text, p_.scan_.from, search(close_pattern));
    if (open && (!close || open->start < close->start)) {
      handle_nested_open_value(open->group);
      return Step::advance(open->end);
    }
    if (!close) {
      hold(text);
      return Step::stop(0);
    }
    if (a_.state == State::InToolCall) {
      close_tool_call();
    } else {
      close_container();
    }
    return Step::advance(close->end);
  }

  // No tag in the held text: the next search resumes where one may still begin.
  void hold(std::string_view text) {
    p_.scan_.from = tag_resume_point(text, p_.scan_.from);
    p_.scan_.second = text.size();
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
    const SpecialTokenMatch close = find_leaf_value_close_resumed(text, p_.scan_);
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
    if (!closed) {
      // The held closing tag begins the next text.
      const std::size_t consumed = body.body.size() - body.held.size();
      if (p_.scan_.second > 0) {
        p_.scan_.from -= consumed;
        p_.scan_.second -= consumed;
      }
      return Step::stop(consumed);
    }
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
  // Tags found ahead of the current step in this call's text.
  RememberedSearch open_value_;
  RememberedSearch close_value_;
  RememberedSearch close_call_;
};

void ZarnNestedParser::drop_held_text() {
  scan_ = {};
}

ParseStep ZarnNestedParser::parse(std::string_view text, const ToolCallSwitches& switches) {
  return parse_into_list(*this, text, switches);
}

std::size_t ZarnNestedParser::parse(std::string_view text, const ToolCallSwitches& switches,
                                    OutputSink& out) {
  Run run(*this, switches, out);
  return run_steps(text, scan_, [&run](std::string_view rest) { return run.dispatch(rest); });
}

}  // namespace vt::parsing

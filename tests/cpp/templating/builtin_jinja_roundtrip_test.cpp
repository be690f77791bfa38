// A built-in template's own tool-call markup, read back by the generation parser of its format,
// gives the tool names and arguments that the conversation held: what the prompt shows the model
// is what the parser understands when the model writes it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/value.h"
#include "parsing/filter.h"
#include "parsing/options.h"
#include "support/json_text.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace vt::templating {
namespace {

struct Call {
  std::string name;
  std::string arguments;
};

const std::vector<Call>& calls() {
  static const std::vector<Call> kCalls = {
      {"web_search",
       R"({"query": "tides <near> & \"far\"", "n": 3, "ratio": 1.5, "exact": true,)"
       R"( "after": null, "deep": {"a": [1, "two", null, false, {"k": "v"}], "e": {}}, "l": []})"},
      {"calculator", R"({})"},
      {"notes", R"({"text": "line one\nline two", "tags": ["a", "b"]})"},
  };
  return kCalls;
}

// One user question and one chatbot turn that makes the calls; no documents, so the calls are
// numbered from 0.
json::Value config_with(std::string_view template_id) {
  json::Array tool_calls;
  for (std::size_t i = 0; i < calls().size(); ++i) {
    json::Object call;
    call.insert_or_assign("id", json::Value("call_" + std::to_string(i)));
    call.insert_or_assign("name", json::Value(calls()[i].name));
    call.insert_or_assign("parameters", json::Value(calls()[i].arguments));
    tool_calls.push_back(json::Value(std::move(call)));
  }
  json::Value config = testing::parse(R"({"use_jinja": true, "messages": [
      {"role": "user", "content": [{"type": "text", "text": "Go."}]},
      {"role": "chatbot", "content": [{"type": "text", "text": "I will call three tools."}]}]})");
  json::Object& chatbot = config.as_object().find("messages")->as_array()[1].as_object();
  chatbot.insert_or_assign("tool_calls", json::Value(std::move(tool_calls)));
  config.as_object().insert_or_assign("template_id", json::Value(std::string(template_id)));
  return config;
}

// The chatbot turn as the model would have generated it after the generation prompt's opening
// thinking token: the plan, the end of thinking, the calls.
std::string generated_turn(const std::string& prompt) {
  constexpr std::string_view kOpen = "<|CHATBOT_TOKEN|><|START_THINKING|>I will call";
  const std::size_t start = prompt.find(kOpen);
  EXPECT_NE(start, std::string::npos) << prompt;
  const std::size_t body = start + kOpen.size() - std::string_view("I will call").size();
  const std::size_t end = prompt.find("<|END_OF_TURN_TOKEN|>", body);
  return prompt.substr(body, end - body);
}

void expect_same_calls(const parsing::FilterAggregatedResult& parsed, std::string_view label) {
  ASSERT_EQ(parsed.tool_calls.size(), calls().size()) << label;
  for (std::size_t i = 0; i < calls().size(); ++i) {
    EXPECT_EQ(parsed.tool_calls[i].name, calls()[i].name) << label;
    // The action-block reader sends no arguments for a call whose parameters object is empty.
    const std::string& text = parsed.tool_calls[i].arguments;
    const auto arguments =
        json::read(text.empty() ? std::string_view("{}") : std::string_view(text));
    ASSERT_TRUE(arguments.has_value()) << label << ": " << text;
    EXPECT_TRUE(*arguments == testing::parse(calls()[i].arguments)) << label << ": " << text;
  }
}

struct RoundTripCase {
  std::string_view template_id;
  bool format5;
  parsing::FilterOptions filter;
};

TEST(BuiltinJinjaRoundTripTest, ParserReadsBackTheToolCallsOfThePrompt) {
  const parsing::FilterOptions base;
  const RoundTripCase cases[] = {
      {"vtx4-v1", false, base.vtx4()},
      {"vtx5", true, base.vtx5()},
      // The flat parameter writings: escaped markup text, and text as it is.
      {"vtx5-strict", true,
       base.vtx5().with_zarn_nested_xml(false).with_zarn_decode_xml_text(true)},
      {"vtx5-no-escape", true, base.vtx5().with_zarn_nested_xml(false)},
  };
  for (const RoundTripCase& c : cases) {
    auto options = read_render_vtx4_options(config_with(c.template_id));
    ASSERT_TRUE(options.has_value()) << options.error().display();
    const auto prompt = c.format5 ? render_vtx5(*options) : render_vtx4(*options);
    ASSERT_TRUE(prompt.has_value()) << c.template_id << ": " << prompt.error().display();

    parsing::FilterImpl filter(c.filter);
    expect_same_calls(filter.process_full_text(generated_turn(*prompt)), c.template_id);
  }
}

}  // namespace
}  // namespace vt::templating

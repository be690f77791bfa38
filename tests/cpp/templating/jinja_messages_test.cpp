// The Jinja messages built straight from the conversation records give what the step-by-step
// conversion gives (the message values with their JSON texts, then get_jinja_vars), failures and
// their order included.
#include "templating/jinja_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "json/writer.h"
#include "templating/conversation_records.h"
#include "templating/inline_config.h"
#include "templating/jinja_context.h"
#include "templating/render_options.h"
#include "templating/template_values.h"

namespace vt::templating {
namespace {

// Runs the two-stage conversion: messages_to_template builds the message values, and
// convert_message_values turns them into the Jinja messages. A first-stage error comes back as its
// display text, so a failure and a success are both strings that EXPECT_EQ can compare.
std::string step_by_step(const RenderVtx4Options& options, bool vtx5_mode) {
  // It takes the same three inputs as `straight`: messages, documents and escaped special tokens.
  // Any difference between the two roads therefore comes from the conversion itself.
  auto values =
      messages_to_template(options.messages, options.documents, options.escaped_special_tokens);
  if (!values) {
    return values.error().display();
  }
  // The values are moved in because they are not used again. Whatever the conversion returns is
  // turned into text by `shown`, just as on the direct road.
  return shown(convert_message_values(std::move(*values), vtx5_mode));
}

// Runs the direct road: conversation_records builds the records once, and jinja_messages builds
// the messages from them. The result has the same string shape as `step_by_step`, so the two can
// be compared directly.
std::string straight(const RenderVtx4Options& options, bool vtx5_mode) {
  auto records =
      conversation_records(options.messages, options.documents, options.escaped_special_tokens);
  if (!records) {
    return records.error().display();
  }
  return shown(jinja_messages(std::move(*records), vtx5_mode));
}

// Both roads in both modes; the format-4 result, which must hold `expected`.
void expect_same_messages(const char* name, const RenderVtx4Options& options,
                          const std::string& expected) {
  // The format-4 result is kept so the substring check below can use it. Format 5 is only compared
  // road against road and is never checked against `expected`.
  const std::string result = straight(options, false);
  EXPECT_EQ(result, step_by_step(options, false)) << name;
  EXPECT_EQ(straight(options, true), step_by_step(options, true)) << name;
  // A substring search lets a case pin one telling fragment without spelling out the whole message
  // list. On a mismatch the full result is printed so the actual text can be seen.
  EXPECT_NE(result.find(expected), std::string::npos) << name << ": " << result;
}

// Runs `check` on the options of a format-4 configuration, which must read.
template <class Check>
void with_options(const std::string& config, Check check) {
  // The callback returns "read" only after `check` has run, and the expectation below compares
  // against that marker. Any other outcome is reported together with the configuration that
  // produced it.
  const std::string outcome =
      with_vtx4_options(config.c_str(), [&check](const RenderVtx4Options& options) {
        check(options);
        return std::string("read");
      });
  EXPECT_EQ(outcome, "read") << config;
}

// Each case gives both roads the same configuration. Only `expected` tells whether that
// configuration should succeed or fail.
struct Case {
  const char* name;
  const char* config;    // a format-4 render configuration
  const char* expected;  // a part of the compact JSON of the messages, or of the error text
};

TEST(JinjaMessages, MatchTheStepByStepConversion) {
  // The first case shows several rules at once. The duplicate key "q" keeps its later value [1,2]
  // and drops 1e2. The call id "a" becomes "0". The name f"x keeps an escaped backslash before its
  // quote. The tool-run case expects the document content at tool_call_id 3. The last two cases
  // check that an error message, not a message list, is what both roads agree on.
  const Case cases[] = {
      {"a plan, an escaped call name, arguments normalised",
       R"({"messages":[{"role":"chatbot","content":[{"type":"text","text":"plan"},
           {"type":"text","text":"more"}],
           "tool_calls":[{"id":"a","name":"f\"x","parameters":"{\"q\": 1e2, \"q\": [1,  2]}"}]}]})",
       R"({"id":"0","type":"function","function":{"name":"f\\\"x","arguments":{"q":[1,2]}}})"},
      {"thinking first, text without calls, images, unknown items and roles",
       R"({"messages":[{"role":"chatbot","content":[{"type":"thinking","thinking":"t"},
             {"type":"text","text":"x"}],"tool_calls":[{"id":"a","name":"f","parameters":"7"}]},
           {"role":"chatbot","content":[{"type":"unknown"},{"type":"text","text":"y"}]},
           {"role":"unknown","content":[{"type":"image","image":{"template_placeholder":"<i>"}}]},
           {"role":"system","content":[{"type":"text","text":"<T>"}]}],
           "escaped_special_tokens":{"<T>":"T"}})",
       R"({"role":"CHATBOT","tool_calls":[],"content":[{"type":"text","data":"y","text":"y"}])"},
      {"tool runs: one message per call, first appearance first, ids answered again later",
       R"({"documents":[{"id":"d"}],"messages":[
           {"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"},
             {"id":"b","name":"f","parameters":"{}"}]},
           {"role":"tool","tool_call_id":"b","content":[{"type":"text","text":"b1"}]},
           {"role":"tool","tool_call_id":"a","content":[]},
           {"role":"tool","tool_call_id":"b","content":[{"type":"image",
             "image":{"template_placeholder":"<i>"}}]},
           {"role":"user"},
           {"role":"tool","tool_call_id":"b","content":[{"type":"document",
             "document":{"k":[1,{"<T>":null}],"n":-2.5}}]},
           {"role":"tool","tool_call_id":"z","content":[{"type":"multipart","multipart":[
             {"type":"text","text":"m<T>"},{"type":"image","image":{"template_placeholder":"p"}}]}]}],
           "escaped_special_tokens":{"<T>":"T"}})",
       R"({"role":"tool","tool_call_id":3,"content":[{"type":"document","document":{"data":)"
       R"([{"content":"mT"},{"image_content":"p"}]}}]})"},
      {"texts holding separators, quotes and backslashes",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"a","name":"f, g: \"h\\",
             "parameters":"{\"q\": \"x,y: \\\"z\\\\\"}"}]},
           {"role":"tool","tool_call_id":"a","content":[{"type":"text","text":"a, b: \"c\" \\"},
             {"type":"document","document":{"k, l: \"m\\":"\\\",:"}}]}]})",
       R"("document":{"data":{"k, l: \"m\\":"\\\",:"}}})"},
      {"cited answers",
       R"({"messages":[{"role":"chatbot","content":[{"type":"thinking","thinking":"abc"},
           {"type":"text","text":"defg"}],"citations":[
             {"start_index":1,"end_index":2,"text":"b","is_thinking":true,
              "sources":[{"tool_call_index":0,"tool_result_indices":[0]}]},
             {"start_index":0,"end_index":4,"text":"defg","is_thinking":false,
              "sources":[{"tool_call_index":1,"tool_result_indices":[2,3]}]}]}]})",
       R"("data":"<zq>defg</zq: 1:[2,3]>")"},
      {"a failure in a later message",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"}]},
           {"role":"tool","content":[]}]})",
       "tool message[1] missing tool_call_id"},
      {"arguments that are not JSON",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{"}]}]})",
       "JSON serialization error: EOF while parsing an object at line 1 column 1"},
  };
  // The case name labels every expectation, so a failing case can be told apart from the others.
  for (const Case& c : cases) {
    // `c` is captured by reference, which is safe because with_options runs the callback before
    // this loop iteration ends.
    with_options(c.config, [&c](const RenderVtx4Options& options) {
      expect_same_messages(c.name, options, c.expected);
    });
  }
}

// Builds a JSON value nested `depth` levels deep, starting from one empty array. For example,
// depth 3 gives [[[]]], so its text begins with exactly `depth` opening brackets.
json::Value nested_arrays(int depth) {
  json::Value value = json::Array{};
  // The loop starts at 1 because the empty array already counts as one level. A depth of 0 or 1
  // yields just [].
  for (int i = 1; i < depth; ++i) {
    value = json::Array{std::move(value)};
  }
  return value;
}

// Arguments 127 levels deep read once, but not inside the call's own JSON text.
std::string deep_arguments() {
  // Brackets need no escaping inside a JSON string, so the parameters text is exactly 127 opening
  // brackets followed by 127 closing ones. The configuration ends with the characters `]}`, which
  // close the messages array and the outer object.
  return "{\"messages\":[{\"role\":\"chatbot\",\"tool_calls\":[{\"id\":\"a\",\"name\":\"f\","
         "\"parameters\":\"" +
         std::string(127, '[') + std::string(127, ']') + "\"}]}]}";
}

// Values whose JSON text does not read back as they are: the step-by-step road's reading decides.
TEST(JinjaMessages, TakeTheReadingOfValuesThatDoNotReadBackUnchanged) {
  // The base configuration holds one tool message with a single document item. Each case below
  // edits this after reading, to create values that JSON text cannot carry.
  const char* tool_result = R"({"messages":[{"role":"tool","tool_call_id":"a","content":[
      {"type":"document","document":{"k":0}}]}]})";
  // `change` works on a copy of the read options. This is what lets a case put in NaN or bytes
  // that are not valid UTF-8.
  struct Changed {
    const char* name;
    std::function<void(RenderVtx4Options&)> change;
    std::string expected;
  };
  const Changed cases[] = {
      {"a number that is not finite",
       [](RenderVtx4Options& o) { o.messages[0].content[0].document = json::Object{{"k", NAN}}; },
       R"("data":{"k":null})"},
      {"a text that is not UTF-8",
       [](RenderVtx4Options& o) {
         // The item's type is switched to text so that its `text` field, not its document, is what
         // gets converted.
         o.messages[0].content[0].type = model::ContentType::text;
         // The byte 0xFF never appears in valid UTF-8, so writing this text back as JSON must fail
         // on both roads.
         o.messages[0].content[0].text = "a\xFF";
       },
       "JSON serialization error: invalid unicode code point at line 1 column 15"},
      {"a key that is not UTF-8",
       [](RenderVtx4Options& o) { o.messages[0].content[0].document = json::Object{{"\xC3", 1}}; },
       "invalid unicode code point"},
      {"a call name that is not UTF-8",
       [](RenderVtx4Options& o) {
         // The tool message is replaced by a chatbot message, so the only content left is one
         // call. That call's name ends in an incomplete multi-byte UTF-8 sequence.
         model::Message call;
         call.role = model::Role::chatbot;
         call.tool_calls.push_back({"a", "f\xE2\x82", "{}"});
         o.messages[0] = std::move(call);
       },
       "invalid unicode code point"},
      {"nesting that the reader accepts",
       [](RenderVtx4Options& o) { o.messages[0].content[0].document = nested_arrays(100); },
       std::string(100, '[')},
      {"nesting beyond the reader's limit",
       [](RenderVtx4Options& o) { o.messages[0].content[0].document = nested_arrays(128); },
       "JSON serialization error: recursion limit exceeded at line 1 column 128"},
  };
  for (const Changed& c : cases) {
    with_options(tool_result, [&c](const RenderVtx4Options& read) {
      // A copy is made because the callback receives a const reference and `change` must edit the
      // options.
      RenderVtx4Options options = read;
      c.change(options);
      expect_same_messages(c.name, options, c.expected);
    });
  }
  // This case runs on its own because the deep value comes from configuration text, not from an
  // edit after reading. The recursion error is expected only once the call's arguments are written
  // back.
  with_options(deep_arguments(), [](const RenderVtx4Options& options) {
    expect_same_messages("arguments 127 levels deep", options,
                         "JSON serialization error: recursion limit exceeded");
  });
}

// A failure of reading back comes after every failure of the records, wherever they are.
TEST(JinjaMessages, ReadingBackFailsOnlyAfterTheRecords) {
  // The deep arguments alone fail at the read-back stage. The next statement adds a second message
  // that fails at the record stage, so the expected error shows which failure wins.
  std::string config = deep_arguments();
  // Inserting at size() - 2 places the text just before the final `]}`, so it becomes a second
  // element of the messages array, after the deep call.
  config.insert(config.size() - 2,
                R"(,{"role":"user","tool_calls":[{"id":"b","name":"f","parameters":"{}"}]})");
  with_options(config, [](const RenderVtx4Options& options) {
    expect_same_messages("a later record failure", options,
                         "tool calls are only supported for chatbot/assistant messages");
  });
}

}  // namespace
}  // namespace vt::templating

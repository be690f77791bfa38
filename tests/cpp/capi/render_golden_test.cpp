// Every golden case rendered through the C face: the configuration is written into C records
// field by field, as a C host would fill them, and the prompt must match the core's byte for byte.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"
#include "model/message.h"
#include "support/golden.h"
#include "templating/settings.h"
#include "varrow_tarvo.h"

namespace {

using vt::json::Value;

// Owns everything the C records point at; element addresses stay put while it grows.
class CRecordStore {
 public:
  // Each text is stored as a string in a deque. emplace_back on a deque never moves existing
  // elements, so every c_str pointer handed out earlier stays valid while more texts are added.
  const char* text(std::string value) { return texts_.emplace_back(std::move(value)).c_str(); }
  // The JSON value is written back to text, and the C record receives that text.
  const char* json_text(const Value& value) { return text(vt::json::write(value)); }

  // Makes a vector of size value-initialized records. The vector is never resized after this, and
  // the deque keeps it in place, so its data() pointer can go straight into a C record.
  template <class Record>
  std::vector<Record>& array(std::size_t size) {
    return arrays<Record>().emplace_back(size);
  }

 private:
  // Picks the deque by record type at compile time. The final branch serves the const char* arrays
  // that hold document texts.
  template <class Record>
  std::deque<std::vector<Record>>& arrays() {
    if constexpr (std::is_same_v<Record, CMessage>)
      return messages_;
    else if constexpr (std::is_same_v<Record, CContent>)
      return contents_;
    else if constexpr (std::is_same_v<Record, CToolCall>)
      return calls_;
    else if constexpr (std::is_same_v<Record, CFilterCitation>)
      return citations_;
    else if constexpr (std::is_same_v<Record, CSource>)
      return sources_;
    else if constexpr (std::is_same_v<Record, size_t>)
      return indices_;
    else if constexpr (std::is_same_v<Record, CTool>)
      return tools_;
    else if constexpr (std::is_same_v<Record, CImage>)
      return images_;
    else
      return documents_;
  }

  std::deque<std::string> texts_;
  std::deque<std::vector<CMessage>> messages_;
  std::deque<std::vector<CContent>> contents_;
  std::deque<std::vector<CToolCall>> calls_;
  std::deque<std::vector<CFilterCitation>> citations_;
  std::deque<std::vector<CSource>> sources_;
  std::deque<std::vector<size_t>> indices_;
  std::deque<std::vector<CTool>> tools_;
  std::deque<std::vector<CImage>> images_;
  std::deque<std::vector<const char*>> documents_;
};

// Fills C records from a golden configuration; a configuration that the C records cannot say
// (JSON null for a setting whose default is set, an empty Liquid template) is reported.
class CRecordWriter {
 public:
  explicit CRecordWriter(CRecordStore& store) : store_(store) {}

  // Stays empty while the configuration fits the C records. Otherwise it names the thing that did
  // not fit, and a later problem overwrites an earlier one.
  std::string unsupported;

  // Shared by the vtx3 and vtx4 records; the type-specific keys go to the write_own_key overload
  // for the Options type. Both template fields get an empty text first, so a configuration that
  // omits them still passes non-null pointers.
  template <class Options>
  void write_common(const vt::json::Object& config, Options& out) {
    out.template_ = "";
    out.template_jinja = "";
    for (const auto& [key, value] : config) {
      if (key == "messages") {
        write_array(value, out.messages, out.messages_len, &CRecordWriter::message);
      } else if (key == "available_tools") {
        write_array(value, out.available_tools, out.available_tools_len, &CRecordWriter::tool);
      } else if (key == "documents") {
        // Each document is written back to its own JSON text, one C string per document.
        auto& texts = store_.array<const char*>(value.as_array().size());
        for (std::size_t i = 0; i < texts.size(); ++i)
          texts[i] = store_.json_text(value.as_array()[i]);
        out.documents = texts.data();
        out.documents_len = texts.size();
      } else if (key == "template") {
        // The empty template is still stored, but the flag makes the caller skip the render.
        if (value.as_string().empty())
          unsupported = "an empty Liquid template";
        out.template_ = store_.text(value.as_string());
      } else if (key == "template_jinja") {
        out.template_jinja = store_.text(value.as_string());
      } else if (key == "use_jinja") {
        out.use_jinja = value.as_bool();
      } else if (key == "json_mode") {
        out.json_mode = value.as_bool();
      } else if (key == "template_id") {
        out.template_id = optional_text(value);
      } else if (key == "dev_instruction") {
        out.dev_instruction = optional_text(value);
      } else if (key == "response_prefix") {
        out.response_prefix = optional_text(value);
      } else if (key == "json_schema") {
        out.json_schema = optional_text(value);
      } else if (key == "reasoning_type") {
        // reasoning_type has no default, so a null value just leaves its flag off.
        setting(value, vt::templating::parse_reasoning_type, out.reasoning_type,
                out.has_reasoning_type, false);
      } else if (key == "additional_template_fields") {
        out.additional_template_fields = store_.json_text(value);
      } else if (key == "escaped_special_tokens") {
        out.escaped_special_tokens = store_.json_text(value);
      } else if (!write_own_key(key, value, out)) {
        unsupported = "the key " + key;
      }
    }
  }

 private:
  // On vtx3, citation_quality has a default, so a null for it is reported; a null safety_mode
  // simply stays unset.
  bool write_own_key(const std::string& key, const Value& value, CRenderVtx3Options& out) {
    if (key == "safety_mode") {
      setting(value, vt::templating::parse_safety_mode, out.safety_mode, out.has_safety_mode,
              false);
    } else if (key == "citation_quality") {
      setting(value, vt::templating::parse_citation_quality, out.citation_quality,
              out.has_citation_quality, true);
    } else if (key == "skip_preamble") {
      out.skip_preamble = value.as_bool();
    } else {
      return false;
    }
    return true;
  }

  // On vtx4, grounding has a default, so a null for it is reported.
  bool write_own_key(const std::string& key, const Value& value, CRenderVtx4Options& out) {
    if (key == "platform_instruction") {
      out.platform_instruction = optional_text(value);
    } else if (key == "grounding") {
      setting(value, vt::templating::parse_grounding, out.grounding, out.has_grounding, true);
    } else {
      return false;
    }
    return true;
  }

  // JSON null becomes a NULL pointer; any other value must be a string.
  const char* optional_text(const Value& value) {
    return value.is_null() ? nullptr : store_.text(value.as_string());
  }

  // A flag left off makes the core use the setting's default, so no record can carry an explicit
  // null for a setting with a default; that case is reported. A null leaves both code and flag at
  // their zero values.
  template <class Parse>
  void setting(const Value& value, Parse parse, int32_t& code, bool& has, bool has_default) {
    if (value.is_null()) {
      if (has_default)
        unsupported = "null for a setting with a default";
      return;
    }
    // The setting's name is parsed to its enum, and the enum's integer is the code sent across.
    code = static_cast<int32_t>(parse(value.as_string()).value());
    has = true;
  }

  // write is a pointer to member function, called on this for each item. An empty JSON array gives
  // a NULL pointer with count 0.
  template <class Record, class Write>
  void write_array(const Value& value, const Record*& out, size_t& count, Write write) {
    const vt::json::Array& items = value.as_array();
    auto& records = store_.array<Record>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      (this->*write)(items[i].as_object(), records[i]);
    out = records.empty() ? nullptr : records.data();
    count = records.size();
  }

  // Unlike write_common, this ignores keys it does not know.
  void message(const vt::json::Object& in, CMessage& out) {
    for (const auto& [key, value] : in) {
      if (key == "role") {
        // The role name goes through the model's parser, and its enum value becomes the int32
        // code.
        out.role = static_cast<int32_t>(vt::model::parse_role(value.as_string()).value());
      } else if (key == "content") {
        write_array(value, out.content, out.content_len, &CRecordWriter::content);
      } else if (key == "tool_calls") {
        write_array(value, out.tool_calls, out.tool_calls_len, &CRecordWriter::tool_call);
      } else if (key == "tool_call_id") {
        out.tool_call_id = optional_text(value);
      } else if (key == "citations") {
        write_array(value, out.citations, out.citations_len, &CRecordWriter::citation);
      }
    }
  }

  // A null value is skipped and leaves its field zero. For example, "text": null gives a NULL text
  // pointer.
  void content(const vt::json::Object& in, CContent& out) {
    for (const auto& [key, value] : in) {
      if (value.is_null())
        continue;
      if (key == "type") {
        out.type = static_cast<int32_t>(vt::model::parse_content_type(value.as_string()).value());
      } else if (key == "text") {
        out.text = store_.text(value.as_string());
      } else if (key == "thinking") {
        out.thinking = store_.text(value.as_string());
      } else if (key == "image") {
        // A one-record array from the store, so the image pointer outlives this call. Only
        // template_placeholder is copied into it.
        auto& image = store_.array<CImage>(1);
        image[0].template_placeholder =
            store_.text(value.as_object().find("template_placeholder")->as_string());
        out.image = image.data();
      } else if (key == "document") {
        out.document = store_.json_text(value);
      } else if (key == "multipart") {
        // Each part is filled by this same function, so nesting is followed to any depth.
        auto& parts = store_.array<CContent>(value.as_array().size());
        for (std::size_t i = 0; i < parts.size(); ++i)
          content(value.as_array()[i].as_object(), parts[i]);
        // Present even when empty: the pointer must not be NULL.
        out.multipart = parts.empty() ? &kEmptyParts : parts.data();
        out.multipart_len = parts.size();
      }
    }
  }

  // id, name and parameters must all be present. The parameters are already a string and are
  // copied as they are.
  void tool_call(const vt::json::Object& in, CToolCall& out) {
    out.id = store_.text(in.find("id")->as_string());
    out.name = store_.text(in.find("name")->as_string());
    out.parameters = store_.text(in.find("parameters")->as_string());
  }

  void tool(const vt::json::Object& in, CTool& out) {
    out.name = store_.text(in.find("name")->as_string());
    out.description = store_.text(in.find("description")->as_string());
    // Here the parameters are a JSON value and are written back to text.
    out.parameters = store_.json_text(*in.find("parameters"));
  }

  void citation(const vt::json::Object& in, CFilterCitation& out) {
    out.start_index = in.find("start_index")->as_uint();
    out.end_index = in.find("end_index")->as_uint();
    if (const Value* text = in.find("text"))
      out.text = const_cast<char*>(store_.text(text->as_string()));
    if (const Value* thinking = in.find("is_thinking"))
      out.is_thinking = thinking->as_bool();
    // Sources are optional; without them the source pointer and count stay zero.
    const Value* sources = in.find("sources");
    if (sources == nullptr)
      return;
    auto& records = store_.array<CSource>(sources->as_array().size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const vt::json::Object& source = sources->as_array()[i].as_object();
      records[i].tool_call_index = source.find("tool_call_index")->as_uint();
      const vt::json::Array& indices = source.find("tool_result_indices")->as_array();
      // Each index list is copied into its own size_t array, so a tool_result_indices pointer
      // stays valid.
      auto& copied = store_.array<size_t>(indices.size());
      for (std::size_t j = 0; j < indices.size(); ++j)
        copied[j] = indices[j].as_uint();
      records[i].tool_result_indices = copied.data();
      records[i].tool_result_indices_len = copied.size();
    }
    out.sources = records.data();
    out.sources_len = records.size();
  }

  // A single zero record shared by every empty multipart. Its address is non-null while
  // multipart_len stays 0.
  static inline const CContent kEmptyParts{};
  CRecordStore& store_;
};

// Every case of every group, as "group/case".
std::vector<std::string> all_cases() {
  std::vector<std::string> groups;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(vt::testing::golden_root(), error)) {
    if (entry.is_directory())
      groups.push_back(entry.path().filename().string());
  }
  // directory_iterator order is unspecified; sorting keeps the case order stable.
  std::sort(groups.begin(), groups.end());
  std::vector<std::string> cases;
  for (const std::string& group : groups) {
    for (const std::string& name : vt::testing::golden_case_names(group))
      cases.push_back(group + "/" + name);
  }
  return cases;
}

class CFaceGolden : public ::testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CFaceGolden);

// The store lives only in this function, and every pointer in the C records leads into it, so the
// render has to happen here. The result belongs to the caller. When something is unsupported, no
// render runs and nullptr is returned.
CRenderResult* render_through_c(const Value& file, std::string& unsupported) {
  CRecordStore store;
  CRecordWriter writer(store);
  const std::string& operation = file.as_object().find("operation")->as_string();
  const vt::json::Object& config = file.as_object().find("config")->as_object();
  CRenderResult* result = nullptr;
  if (operation == "render_vtx3") {
    CRenderVtx3Options options{};
    writer.write_common(config, options);
    if (writer.unsupported.empty())
      result = tarvo_render_vtx3(&options);
  } else {
    CRenderVtx4Options options{};
    writer.write_common(config, options);
    if (writer.unsupported.empty()) {
      // Every operation that is not render_vtx3 or render_vtx4 goes to tarvo_render_vtx5 with the
      // vtx4 record.
      result =
          operation == "render_vtx4" ? tarvo_render_vtx4(&options) : tarvo_render_vtx5(&options);
    }
  }
  unsupported = writer.unsupported;
  return result;
}

TEST_P(CFaceGolden, RendersThePromptOfTheCore) {
  const std::string& name = GetParam();
  const std::filesystem::path base = vt::testing::golden_root() / name;
  const auto config_text = vt::testing::read_golden_file(base.string() + ".config.json");
  const auto expected = vt::testing::read_golden_file(base.string() + ".prompt.txt");
  ASSERT_TRUE(config_text && expected) << name;
  const auto file = vt::json::read(*config_text);
  ASSERT_TRUE(file.has_value()) << name;

  std::string unsupported;
  CRenderResult* result = render_through_c(*file, unsupported);
  // When the configuration was unsupported, result is nullptr, so skipping here frees nothing.
  if (!unsupported.empty())
    GTEST_SKIP() << "the C records cannot express " << unsupported;
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->error, nullptr) << (result->error ? result->error : "");
  // The prompt is compared only when text is present. A missing text shows up through the error
  // check above.
  if (result->text != nullptr) {
    EXPECT_TRUE(*expected == result->text)
        << name << ": " << vt::testing::describe_first_difference(*expected, result->text);
  }
  tarvo_render_result_free(result);
}

// GoldenCaseName gives each parameter its test name.
INSTANTIATE_TEST_SUITE_P(Cases, CFaceGolden, ::testing::ValuesIn(all_cases()),
                         vt::testing::GoldenCaseName{});

}  // namespace

// How the cost of rendering grows with the size of what is rendered: each shape runs at N and 4N
// and reports both times and their ratio. Linear work gives a ratio near 4; a linear search per
// lookup or insertion (of mapping keys, of variables in scope) gives 16.
//
// The Jinja-only shapes (mapping keys, top-level `set`s, loops) compile and render through the
// engine directly; the conversation shapes (messages, tools, documents) go through render_vtx4 and
// render_vtx5 with the built-in templates, as a caller's render does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "growth_report.h"
#include "jinja/environment.h"
#include "json/value.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace {

using vt::json::Array;
using vt::json::Object;
using vt::json::Value;

// One render of a shape at a size: returns the seconds it took, or a negative number on failure.
using Run = std::function<double()>;

struct Shape {
  const char* name;
  std::size_t n;
  // Prepares the input of size n; the returned run renders it once.
  std::function<Run(std::size_t)> prepare;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A template and its context, compiled and rendered on every run as a render operation does.
Run engine_run(std::string source, Value context) {
  return [source = std::move(source), context = std::move(context)] {
    const auto start = std::chrono::steady_clock::now();
    auto env = vt::jinja::get_jinja_env("chat_template.jinja", source);
    if (!env) {
      return -1.0;
    }
    auto text = (*env->get_template("chat_template.jinja"))->render(context);
    if (!text) {
      return -1.0;
    }
    benchmark::DoNotOptimize(text->data());
    return seconds_since(start);
  };
}

Value keyed_object(std::size_t n) {
  Object keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys.insert_or_assign("key_" + std::to_string(i), Value(static_cast<std::uint64_t>(i)));
  }
  return keys;
}

std::string top_level_sets(std::size_t n) {
  std::string source;
  for (std::size_t i = 0; i < n; ++i) {
    source += "{% set v" + std::to_string(i) + " = " + std::to_string(i) + " %}";
  }
  return source + "{{ v0 }}{{ v" + std::to_string(n - 1) + " }}";
}

// A conversation of n messages cycling through a question, a tool call, its result and an
// answer, as the render records hold them.
Value message(std::size_t i) {
  switch (i % 4) {
    case 0:
      return Object{{"role", "user"},
                    {"content", Array{Object{{"type", "text"}, {"text", "What were the sales?"}}}}};
    case 1:
      return Object{{"role", "chatbot"},
                    {"content", Array{Object{{"type", "text"}, {"text", "I will look that up."}}}},
                    {"tool_calls", Array{Object{{"id", "call_" + std::to_string(i)},
                                                {"name", "search"},
                                                {"parameters", R"({"query": "sales"})"}}}}};
    case 2:
      return Object{{"role", "tool"},
                    {"tool_call_id", "call_" + std::to_string(i - 1)},
                    {"content", Array{Object{{"type", "document"},
                                             {"document", Object{{"id", "r" + std::to_string(i)},
                                                                 {"text", "Up 4%."}}}}}}};
    default:
      return Object{{"role", "chatbot"},
                    {"content", Array{Object{{"type", "text"}, {"text", "Sales rose by 4%."}}}}};
  }
}

Value tool(std::size_t i) {
  return Object{{"name", "tool_" + std::to_string(i)},
                {"description", "Looks things up in source " + std::to_string(i)},
                {"parameters", Object{{"type", "object"},
                                      {"properties", Object{{"query", Object{{"type", "string"}}}}},
                                      {"required", Array{"query"}}}}};
}

Value document(std::size_t i) {
  return Object{{"id", "doc-" + std::to_string(i)},
                {"title", "Report " + std::to_string(i)},
                {"snippet", std::string(100, static_cast<char>('a' + i % 26))}};
}

Value conversation(std::size_t messages, std::size_t tools, std::size_t documents) {
  Array message_list;
  message_list.push_back(Object{
      {"role", "system"}, {"content", Array{Object{{"type", "text"}, {"text", "Be brief."}}}}});
  for (std::size_t i = 0; i < messages; ++i) {
    message_list.push_back(message(i));
  }
  message_list.push_back(
      Object{{"role", "user"}, {"content", Array{Object{{"type", "text"}, {"text", "Thanks."}}}}});
  Array tool_list;
  for (std::size_t i = 0; i < tools; ++i) {
    tool_list.push_back(tool(i));
  }
  Array document_list;
  for (std::size_t i = 0; i < documents; ++i) {
    document_list.push_back(document(i));
  }
  return Object{{"messages", std::move(message_list)},
                {"available_tools", std::move(tool_list)},
                {"documents", std::move(document_list)},
                {"use_jinja", true}};
}

// A render operation over a configuration, through the Jinja path of the built-in templates.
Run operation_run(Value config, bool vtx5) {
  return [config = std::move(config), vtx5] {
    const auto options = vt::templating::read_render_vtx4_options(config);
    if (!options) {
      return -1.0;
    }
    const auto start = std::chrono::steady_clock::now();
    auto text =
        vtx5 ? vt::templating::render_vtx5(*options) : vt::templating::render_vtx4(*options);
    if (!text) {
      return -1.0;
    }
    benchmark::DoNotOptimize(text->data());
    return seconds_since(start);
  };
}

std::vector<Shape> shapes() {
  return {
      {"mapping_keys_dict_length", 5000,
       [](std::size_t n) {
         return engine_run("{{ dict(m)|length }}", Object{{"m", keyed_object(n)}});
       }},
      {"mapping_keys_build_and_read", 5000,
       [](std::size_t n) {
         return engine_run(
             "{% set d = dict(m) %}{% set ns = namespace(total=0) %}{% for k in m %}"
             "{% set ns.total = ns.total + d[k] %}{% endfor %}{{ ns.total }}",
             Object{{"m", keyed_object(n)}});
       }},
      {"mapping_keys_literal_lookups", 5000,
       [](std::size_t n) {
         // The same keys as a dictionary built by a loop of `dict(d, **{key: value})` would make
         // quadratic by copying; here one `dict` of the context and lookups of every key twice.
         return engine_run(
             "{% set d = dict(m, extra=1) %}{% for k in m %}{{ d[k] + d[k] }}{% endfor %}",
             Object{{"m", keyed_object(n)}});
       }},
      {"top_level_sets", 25000,
       [](std::size_t n) { return engine_run(top_level_sets(n), Object{}); }},
      {"sets_in_loop_body", 5000,
       [](std::size_t n) {
         Array items;
         for (std::size_t i = 0; i < n; ++i) {
           items.push_back(Value(static_cast<std::uint64_t>(i)));
         }
         return engine_run(
             "{% for x in xs %}{% set a = x %}{% set b = a + 1 %}{% set c = b * 2 %}{{ c }}"
             "{% endfor %}",
             Object{{"xs", std::move(items)}});
       }},
      {"nested_loops_over_context_list", 2000,
       [](std::size_t n) {
         Value config = conversation(n, 0, 0);
         return engine_run(
             "{% for m in messages %}{% set role = m.role %}{% for c in m.content %}"
             "{% for k, v in c|items %}{{ role }}{{ loop.index }}{{ k }}{% endfor %}"
             "{% endfor %}{% endfor %}",
             Object{{"messages", *config.as_object().find("messages")}});
       }},
      {"vtx4_messages", 400,
       [](std::size_t n) { return operation_run(conversation(n, 2, 2), false); }},
      {"vtx4_tools", 400,
       [](std::size_t n) { return operation_run(conversation(4, n, 2), false); }},
      {"vtx4_documents", 400,
       [](std::size_t n) { return operation_run(conversation(4, 2, n), false); }},
      {"vtx5_messages", 400,
       [](std::size_t n) { return operation_run(conversation(n, 2, 2), true); }},
      {"vtx5_tools", 400, [](std::size_t n) { return operation_run(conversation(4, n, 2), true); }},
      {"vtx5_documents", 400,
       [](std::size_t n) { return operation_run(conversation(4, 2, n), true); }},
  };
}

void run_growth(benchmark::State& state, const Shape& shape) {
  const Run small = shape.prepare(shape.n);
  const Run large = shape.prepare(4 * shape.n);
  double best_small = 1e9;
  double best_large = 1e9;
  for (auto _ : state) {
    const double s = small();
    const double l = large();
    if (s < 0 || l < 0) {
      state.SkipWithError("the shape does not render");
      return;
    }
    best_small = std::min(best_small, s);
    best_large = std::min(best_large, l);
  }
  vt::bench::report_growth(state, shape.n, best_small, best_large);
}

const bool registered = vt::bench::register_growth("render_growth", shapes(), run_growth);

}  // namespace

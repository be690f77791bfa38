// The Jinja engine on arbitrary sources: compiling either fails with a message or gives a template
// that renders the same result, text or error, every time (within a memory budget).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "allocation_budget.h"
#include "fuzz_check.h"
#include "jinja/environment.h"
#include "template_context.h"

using namespace vt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TemplateInput input = read_template_input(std::span(data, size));
  const auto env = vt::jinja::get_jinja_env("chat_template.jinja", input.source);
  if (!env) {
    require(!env.error().display().empty(), "a compile error has a message");
    return 0;
  }
  const auto tpl = env->get_template("chat_template.jinja");
  require(tpl.has_value(), "the environment holds its template");
  std::optional<decltype((*tpl)->render(input.context))> first;
  std::optional<decltype((*tpl)->render(input.context))> second;
  if (!render_within_budget([&] {
        first = (*tpl)->render(input.context);
        second = (*tpl)->render(input.context);
      })) {
    return 0;
  }
  check_renders_agree(*first, *second);
  return 0;
}

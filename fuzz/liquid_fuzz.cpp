// The Liquid engine on arbitrary sources: parsing either fails with a message or gives a template
// that renders the same result, text or error, every time (within a memory budget).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "allocation_budget.h"
#include "fuzz_check.h"
#include "liquid/liquid.h"
#include "template_context.h"

using namespace vt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TemplateInput input = read_template_input(std::span(data, size));
  const auto tpl = vt::liquid::Parser::standard().parse(input.source);
  if (!tpl) {
    require(!tpl.error().display().empty(), "a parse error has a message");
    return 0;
  }
  const auto globals = vt::liquid::make_globals(input.context);
  if (!globals)
    return 0;
  std::optional<decltype(tpl->render(*globals))> first;
  std::optional<decltype(tpl->render(*globals))> second;
  if (!render_within_budget([&] {
        first = tpl->render(*globals);
        second = tpl->render(*globals);
      })) {
    return 0;
  }
  check_renders_agree(*first, *second);
  return 0;
}

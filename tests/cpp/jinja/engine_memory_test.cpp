// Running out of memory inside a render: whichever allocation fails first (and every one after
// it), the render leaves by std::bad_alloc, which the faces turn into the end of the process, and
// nothing half made is touched on the way out (the sanitizer build checks the unwinding).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "jinja/environment.h"
#include "support/json_text.h"

namespace {

// Allocations still allowed before every further one fails; negative while none is planned.
long allocations_left = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left == 0) {
    throw std::bad_alloc();
  }
  if (allocations_left > 0) {
    --allocations_left;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace vt::jinja {
namespace {

// Every filter that builds a large sequence, and the containers and scopes of the engine.
constexpr std::string_view kTemplate =
    "{% set parts = (' ' * 40)|split(' ') %}{% set words = 'a b c d e f g h i j'|split %}"
    "{% set d = dict(a=1, b=2, c=3, d=4, e=5, f=6, g=7, h=8, i=9, j=10) %}"
    "{% set ns = namespace(n=0) %}"
    "{% macro m(x, y=2) %}{{ x }}{{ y }}{{ caller() if caller }}{% endmacro %}"
    "{{ parts|length }} {{ parts|list|length }} {{ words|batch(3, '-')|list|length }} "
    "{{ words|slice(4, '-')|list|length }} {{ words|map('upper')|join }} "
    "{{ words|zip(words)|list|length }} {{ words|chain(parts, words)|list|length }} "
    "{{ 'a\\nb\\nc'|lines|length }} {{ d|dictsort|length }} {{ d|items|length }} "
    "{{ users|groupby('age')|map(attribute='list')|map('length')|join }} "
    "{{ {(1, 2): words, 'k': d}|length }} {{ d.j }} "
    "{% for w in words %}{% set ns.n = ns.n + loop.index %}{% set local = w ~ w %}{% endfor %}"
    "{{ ns.n }} {% call m(1) %}c{% endcall %} {{ users|tojson }}";

constexpr std::string_view kContext =
    R"({"users": [{"name": "a", "age": 1}, {"name": "b", "age": 2}, {"name": "c", "age": 1}]})";

TEST(JinjaMemory, ExhaustionLeavesTheRenderAsBadAlloc) {
  const json::Value context = vt::testing::parse(kContext);
  auto env = get_jinja_env("chat_template.jinja", kTemplate);
  ASSERT_TRUE(env.has_value()) << env.error().display();
  const Template* tpl = *env->get_template("chat_template.jinja");
  const auto expected = tpl->render(context);
  ASSERT_TRUE(expected.has_value()) << expected.error().display();

  int exhausted = 0;
  for (long allowed = 0;; ++allowed) {
    allocations_left = allowed;
    bool threw = false;
    std::expected<std::string, Error> result;
    try {
      result = tpl->render(context);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    allocations_left = -1;
    if (!threw) {
      ASSERT_TRUE(result.has_value()) << "allowed " << allowed << ": " << result.error().display();
      EXPECT_EQ(*result, *expected);
      break;
    }
    ++exhausted;
  }
  EXPECT_GT(exhausted, 100);
}

}  // namespace
}  // namespace vt::jinja

#include "jinja/program_dump.h"

#include <gtest/gtest.h>

#include <string_view>

#include "jinja/compiler.h"

namespace vt::jinja {
namespace {

// The constructs whose code the compiler moves after writing it, and where their jumps land.
TEST(ProgramDumpTest, ShowsWhereMovedCodeAndItsJumpsEndUp) {
  const struct {
    std::string_view source;
    std::string_view dump;
  } cases[] = {
      // The value, written first, moves after its condition.
      {"{{ a if b else c }}", R"(   0  LoadName            b
   1  JumpIfFalse         -> 4
   2  LoadName            a
   3  Jump                -> 5
   4  LoadName            c
   5  Print
   6  End
)"},
      // The inner inline `if`, already complete, moves whole as the outer one's value.
      {"{{ a if b if c else d }}", R"(   0  LoadName            c
   1  JumpIfFalse         -> 8
   2  LoadName            b
   3  JumpIfFalse         -> 6
   4  LoadName            a
   5  Jump                -> 7
   6  LoadConst           undefined
   7  Jump                -> 9
   8  LoadName            d
   9  Print
  10  End
)"},
      // The call, written in the caller's prologue, runs after the caller is made.
      {"{% call(x, y=2) m(k=1) %}{{ x }}{% endcall %}", R"(   0  Jump                -> 7
   1  JumpIfBound         y -> 4
   2  LoadConst           2
   3  StoreName           y
   4  LoadName            x
   5  Print
   6  Return
   7  MakeMacro           caller -> 1
   8  PushCaller
   9  LoadConst           1
  10  CallName            m/0 k= caller
  11  Print
  12  End
)"},
      // The filter chain moves after the captured body.
      {R"({% filter replace("a", "b") %}a{% endfilter %})", R"(   0  BeginCapture
   1  EmitData            "a"
   2  EndCapture
   3  LoadConst           "a"
   4  LoadConst           "b"
   5  CallFilter          replace/2
   6  Print
   7  End
)"},
      {"{% set t | trim %} x\n{% endset %}", R"(   0  BeginCapture
   1  EmitData            " x\n"
   2  EndCapture
   3  CallFilter          trim/0
   4  StoreName           t
   5  End
)"},
      // The loop's end jumps past the else part when the loop ran.
      {"{% for i in xs %}{{ i }}{% else %}none{% endfor %}", R"(   0  LoadName            xs
   1  LoopBegin           -> 1
   2  LoopNext            -> 7
   3  StoreName           i
   4  LoadName            i
   5  Print
   6  Jump                -> 2
   7  LoopEnd             -> 9
   8  EmitData            "none"
   9  End
)"},
      // A `for ... if` filters the items first; the loop's entry is the filter.
      {"{% for i in xs if i %}{{ i }}{% else %}-{% endfor %}", R"(   0  LoadName            xs
   1  PushScope
   2  FilterBegin
   3  FilterNext          -> 8
   4  StoreName           i
   5  LoadName            i
   6  FilterKeep
   7  Jump                -> 3
   8  FilterEnd
   9  PopScope
  10  LoopBegin           -> 1
  11  LoopNext            -> 16
  12  StoreName           i
  13  LoadName            i
  14  Print
  15  Jump                -> 11
  16  LoopEnd             -> 18
  17  EmitData            "-"
  18  End
)"},
  };
  for (const auto& c : cases) {
    auto program = compile("t", c.source);
    ASSERT_TRUE(program) << c.source << ": " << program.error().detail();
    EXPECT_EQ(dump(**program), c.dump) << c.source;
  }
}

}  // namespace
}  // namespace vt::jinja

/*
 * Checks the Unicode case functions on UTF-8 text against tables of inputs and expected outputs.
 * The rows cover mappings that change length, scalars outside the basic plane, the final sigma,
 * title-case letters and uncased scalars. Failures print the input text.
 */
#include "jinja/unicode_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vt::jinja::unicode_case {
namespace {

// One input with its expected upper, lower and folded forms. Folding differs from lowering where a
// scalar folds to several, as "ß" folds to "ss".
struct MappingCase {
  std::string_view text;
  std::string_view upper;
  std::string_view lower;
  std::string_view folded;
};

TEST(UnicodeCaseTest, FullMappingsChangeLengthWhereUnicodeSaysSo) {
  const MappingCase cases[] = {
      {"", "", "", ""},
      {"Hello, World 1!", "HELLO, WORLD 1!", "hello, world 1!", "hello, world 1!"},
      {"Straße", "STRASSE", "straße", "strasse"},
      {"ﬀ ŉ", "FF ʼN", "ﬀ ŉ", "ff ʼn"},
      {"İ", "İ", "i̇", "i̇"},
      {"ÀÉÎõü", "ÀÉÎÕÜ", "àéîõü", "àéîõü"},
      {"ǅ", "Ǆ", "ǆ", "ǆ"},
      // Scalars outside the basic plane: Deseret and Adlam letters.
      {"𐐀𐐨 𞤀𞤢", "𐐀𐐀 𞤀𞤀", "𐐨𐐨 𞤢𞤢", "𐐨𐐨 𞤢𞤢"},
      {"日本語 ✓", "日本語 ✓", "日本語 ✓", "日本語 ✓"},
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(fold(c.text), c.folded) << c.text;
  }
}

// A capital sigma lowers to ς only with a letter before it and none after, so a lone Σ and ΣΑ give
// σ. fold gives σ even at a word's end.
TEST(UnicodeCaseTest, CapitalSigmaLowersToTheFinalFormOnlyAtAWordsEnd) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},
      {"ΣΑ", "σα"},
      {"Σ", "σ"},
      // Case-ignorable scalars (an apostrophe, a combining accent) are looked through.
      {"ΑΣ'Α", "ασ'α"},
      {"ΑΣ\u0301", "ας\u0301"},
      {"Α'Σ", "α'ς"},
  };
  for (const auto& [text, lower] : cases) {
    EXPECT_EQ(to_lower(text), lower) << text;
  }
  EXPECT_EQ(fold("ΟΔΟΣ"), "οδοσ");
}

// Only white space (U+3000 included), hyphens and opening brackets start a word, so "a_b", "a.b"
// and "they're" keep their inner letters lower.
TEST(UnicodeCaseTest, TitleStartsWordsAfterWhiteSpaceHyphensAndOpeningBrackets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hello world", "Hello World"},
      {"hELLO-wORLD (foo) [bar] <b> {c} a_b a.b", "Hello-World (Foo) [Bar] <B> {C} A_b A.b"},
      {"they're 1st", "They're 1st"},
      // The first scalar upper-cases fully, even where a title-case form exists.
      {"ßa ǆx ǅx ﬁne", "SSa Ǆx Ǆx FIne"},
      // The rest of a word lowers on its own: a sigma after the first letter is not final.
      {"ΑΣ ΑΑΣ", "Ασ Αας"},
      {"élan\u3000über", "Élan\u3000Über"},
      {"ΟΔΟΣ ΟΔΟΣ", "Οδος Οδος"},
      {"", ""},
  };
  for (const auto& [text, title] : cases) {
    EXPECT_EQ(to_title(text), title) << text;
  }
}

// Unlike to_title, the first scalar takes its title-case form, so "ǆ" becomes "ǅ" and "ß" becomes
// "Ss". The rest is lowered, and a leading space leaves nothing capitalized.
TEST(UnicodeCaseTest, CapitalizeTitleCasesOnlyTheFirstScalar) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hello WORLD", "Hello world"},
      {"ßa", "Ssa"},
      {"ǆX", "ǅx"},
      {"élan", "Élan"},
      {" a", " a"},
      {"", ""},
  };
  for (const auto& [text, capitalized] : cases) {
    EXPECT_EQ(capitalize(text), capitalized) << text;
  }
}

// The title-case "ǅ" counts as neither, "ℂ" counts as upper, "ª" counts as lower, and empty text
// is neither.
TEST(UnicodeCaseTest, LowerAndUpperNeedACasedScalarAndIgnoreTheUncased) {
  struct Case {
    std::string_view text;
    bool lower;
    bool upper;
  };
  const Case cases[] = {
      {"hello world", true, false}, {"HELLO WORLD", false, true}, {"Hello", false, false},
      {"", false, false},           {"123 !", false, false},      {"straße", true, false},
      {"ÉCOLE", false, true},       {"ǅ", false, false},          {"ℂ", false, true},
      {"ª", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(is_upper(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace vt::jinja::unicode_case

#include <gtest/gtest.h>

#include "app/supermsk.h"
#include "framework/base/SysUtils.h"

using kelnor::MatchWildcardMask;

namespace {

struct MaskCase {
  const char* mask;
  std::vector<std::string> matches;
  std::vector<std::string> misses;
};

void CheckCases(const std::vector<MaskCase>& cases) {
  for (const MaskCase& c : cases) {
    for (const std::string& t : c.matches) EXPECT_TRUE(MatchWildcardMask(t, c.mask)) << c.mask << " / " << t;
    for (const std::string& t : c.misses) EXPECT_FALSE(MatchWildcardMask(t, c.mask)) << c.mask << " / " << t;
  }
}

}  // namespace

TEST(WildcardMask, PlainWildcardsAndLiterals) {
  CheckCases({
      {"*.jpg", {"a.jpg", ".jpg", "x.y.jpg"}, {"a.jpeg", "a.JPG", "a.jpg.bak"}},
      {"*", {"", "abc"}, {}},
      {"", {""}, {"a"}},
      {"?", {"a", "?"}, {"", "ab"}},
      {"%", {"a", "abc"}, {""}},
      {"a*b", {"ab", "axxb"}, {"a", "ba"}},
      {"Foto", {"Foto"}, {"foto", "Foto1"}},
  });
}

TEST(WildcardMask, LongLiteralIsKeptWhole) {
  std::string name = "familiefoto_1923_oma.jpg";  // 24 characters
  EXPECT_TRUE(MatchWildcardMask(name, name));
  EXPECT_FALSE(MatchWildcardMask(name.substr(0, 20), name));
  EXPECT_FALSE(MatchWildcardMask(name + "x", name));
  std::string path = "c:\\materiaal\\documenten\\huwelijksakte_jansen_1899.pdf";
  EXPECT_TRUE(MatchWildcardMask(path, "c:\\\\materiaal\\\\documenten\\\\huwelijksakte_jansen_1899.pdf"));
}

TEST(WildcardMask, CharacterClasses) {
  CheckCases({
      {"[3:az]", {"abc", "zzz"}, {"ab", "abcd", "aBc", "a1c"}},
      {"[1-2:09]", {"1", "12"}, {"", "123", "a"}},
      {"[:x]", {"", "x"}, {"y", "xx"}},
      {"[:x]y", {"y", "xy"}, {"xxy"}},
      {"[%:!.]", {"abc", "a b"}, {"", "a.b"}},
      {"[2:?ab]", {"ab", "ba"}, {"aa", "bb", "abc", "a"}},
      {"[za]", {"z", "a"}, {"b", "m"}},
      {"[a-z]", {"a", "-", "z"}, {"b"}},
      {"[*:09]x", {"x", "123x"}, {"12ax"}},
      {"[3-:09]", {"123", "12345"}, {"12"}},
      {"[E1-3:az][2:09]", {"ab12", "a12"}, {"abcd12"}},
      {"[I1-3:ab]c", {"abc", "bc"}, {"c"}},
      {"[I1-3:az]c", {}, {"abc"}},  // longest run first, nothing given back
      {"[E1-3:az]c", {"abc"}, {"c"}},
      {"[I:x]y", {"y", "xy"}, {"xxy"}},  // the letter alone: optional, as an empty count
      {"[%:az;AZ;!q]", {"Abz"}, {"Aqz", "A1"}},
      {"[?:\\s]", {" "}, {"s"}},
  });
}

TEST(WildcardMask, NumberRanges) {
  CheckCases({
      {"(1900;1999)", {"1900", "1950", "1999"}, {"2001", "1899", "19a", ""}},
      {"(1;10;,)", {"2,5", "10"}, {"10,5", "2.5"}},
      {"(-5;5)", {"-3", "0"}, {"-6", "3-"}},
      {"(0;10000;,;.)", {"1.234,5"}, {"12.345,5"}},  // extra characters are skipped in the number
      {"foto_(1;20;,).jpg", {"foto_7.jpg"}, {"foto_21.jpg", "foto_.jpg"}},
      {"(x;10)abc", {"abc"}, {"5abc"}},  // an invalid minimum drops the element
      {"(1;10;ab)x", {"x"}, {"5x"}},     // so does a decimal piece of two characters
  });
}

TEST(WildcardMask, AlternativesNegationAndRepeats) {
  CheckCases({
      {"*.{jpg;png}", {"a.jpg", "b.png"}, {"a.gif", "a.jp"}},
      {"{a;b}", {"a", "b"}, {"ab", ""}},
      {"{a;ab}c", {"ac", "abc"}, {"abbc"}},
      {"{a;;b}", {"a"}, {"b"}},  // alternatives end at the first empty one
      {"x<a*>", {"xb", "xbca"}, {"xa", "xabc", "x"}},
      {"<*.tmp>.bak", {"a.doc.bak"}, {"a.tmp.bak"}},
      {"|ab|", {"", "ab", "ababab"}, {"aba"}},
      {"|ab|c", {"c", "ababc"}, {"abac"}},
      {"|[%:09]-|x", {"1-22-x"}, {"1-2x"}},
  });
}

TEST(WildcardMask, UnclosedGroupsDropTheRestOfTheMask) {
  CheckCases({
      {"ab[cd", {"ab"}, {"abc", "ab[cd"}},
      {"ab{cd;e", {"ab"}, {"abcd"}},
      {"ab<cd", {"ab"}, {"abx"}},
      {"ab(1;2", {"ab"}, {"ab1"}},
      {"ab|cd", {"ab"}, {"abcd"}},
      {"ab{c{d}", {"ab"}, {"abcd"}},
  });
}

TEST(WildcardMask, EscapesMakeMaskCharactersLiteral) {
  CheckCases({
      {"\\*", {"*"}, {"a", ""}},
      {"a\\*b", {"a*b"}, {"axb"}},
      {"a\\sb", {"a b"}, {"asb"}},
      {"\\[x\\]", {"[x]"}, {"x"}},
      {"\\{a;b\\}", {"{a;b}"}, {"a"}},
      {"x\\", {"x"}, {"x\\"}},  // a backslash at the very end is dropped
      {"\\$41", {"$41"}, {"A"}},  // a typed "\$" is a dollar, not a code
  });
}

// The examples of the filter help text, as users read them.
TEST(WildcardMask, HelpTextExamples) {
  CheckCases({
      {"kl?sen", {"klasen", "klusen"}, {"klaasen", "klaassen"}},
      {"kl*sen", {"klassen", "klaasen", "klaassen"}, {"klassens"}},
      {"kl*sen*", {"klossende", "klaasens", "klaassens", "klasen"}, {"kasen"}},
      {"hem%", {"hema", "hemd", "hemden"}, {"hem"}},
      {"#", {"0", "2024"}, {"", "12a", "a"}},
      {"foto#.jpg", {"foto1.jpg", "foto123.jpg"}, {"foto.jpg", "fotoa.jpg"}},
      {"{xyz;abcd;123}", {"xyz", "abcd", "123"}, {"xyzabcd", "12"}},
      {"{[3:09];-[2:09]}", {"123", "-12"}, {"12", "-123", "1234"}},
      {"{a*;*0}", {"abc", "a", "x10", "0"}, {"b1"}},
      {"{a{bc;de};fgh}", {"abc", "ade", "fgh"}, {"afgh", "abde"}},
      {"{jansen*;klaassen*}", {"jansen.doc", "klaassen_1900.jpg"}, {"pjansen.doc"}},
      {"{*jansen*;*klaassen*}", {"de jansens.doc", "klaassen"}, {"janssen.doc"}},
      {"<{jansen*;klaassen*}>", {"pietersen.doc", "a.doc", "de jansen.doc"}, {"jansen.doc", "klaassen"}},
      {"<{*jansen*;*klaassen*}>", {"pietersen.doc", "janssen.doc"}, {"de jansen.doc", "klaassen.jpg"}},
      {"\\*", {"*"}, {"x"}},
      {"\\\\", {"\\"}, {"\\\\"}},
      {"\\?", {"?"}, {"x"}},
      {"\\s", {" "}, {"s"}},
      {"\\t", {"\t"}, {"t"}},
      {"\\c", {"\r"}, {"c"}},
      {"\\l", {"\n"}, {"l"}},
      {"d:\\\\materiaal\\\\documenten*", {"d:\\materiaal\\documenten\\akte.pdf"}, {"c:\\materiaal\\documenten"}},
      {"*\\\\documenten\\\\huwelijk*", {"c:\\tavrine\\documenten\\huwelijk_1901.jpg"}, {"c:\\documenten\\geboorte"}},
  });
}

TEST(WildcardMask, PathologicalMasksFinish) {
  // A repeated group that can match without consuming stops repeating.
  EXPECT_FALSE(MatchWildcardMask("abc", "|*|"));
  EXPECT_TRUE(MatchWildcardMask("abc", "|*|abc"));
  EXPECT_TRUE(MatchWildcardMask("abc", "|[:x]|abc"));
  EXPECT_TRUE(MatchWildcardMask("", "|*|"));
  // Many runs over a long text that never matches.
  std::string as(200, 'a');
  std::string mask;
  for (int i = 0; i < 15; ++i) mask += "*a";
  EXPECT_FALSE(MatchWildcardMask(as, mask + "*b"));
  EXPECT_TRUE(MatchWildcardMask(as + "b", mask + "*b"));
  EXPECT_FALSE(MatchWildcardMask(as, "<" + mask + "*>"));
  // Nesting far deeper than a hundred levels.
  std::string open(300, '{'), close(300, '}');
  EXPECT_TRUE(MatchWildcardMask("ab", open + "a;x" + close + "b"));
  EXPECT_FALSE(MatchWildcardMask("yb", open + "a;x" + close + "b"));
  std::string nopen(150, '<'), nclose(150, '>');
  EXPECT_TRUE(MatchWildcardMask("a", nopen + "a" + nclose));  // an even number of negations
  EXPECT_FALSE(MatchWildcardMask("b", nopen + "a" + nclose));
}

TEST(WildcardMask, MaskPartHonoursGroupsOnRequest) {
  EXPECT_EQ(kelnor::MaskPart("a;{b;c};d", 2, true), "{b;c}");
  EXPECT_EQ(kelnor::MaskPart("a;{b;c};d", 3, true), "d");
  EXPECT_EQ(kelnor::MaskPart("a;{b;c};d", 2, false), "{b");
  EXPECT_EQ(kelnor::MaskPart("a;|b;c|;d", 2, true), "|b;c|");
  EXPECT_EQ(kelnor::MaskPart("a;b", 3, false), "");
  EXPECT_EQ(kelnor::MaskPart("a;b", 1, false), "a");
}

// Filter texts typed or pasted by a user: too deep or too long masks end in
// the mask error with its message, never in a stack overflow; the largest
// accepted ones still match.
TEST(WildcardMask, HostileMasksEndInTheMaskError) {
  auto expectError = [](const std::string& text, const std::string& mask, const char* message, const char* what) {
    try {
      kelnor::MatchWildcardMask(text, mask);
      ADD_FAILURE() << what << ": no error";
    } catch (const kelnor::EMaskError& e) {
      EXPECT_EQ(e.Message(), message) << what;
    }
  };
  expectError("abc", std::string(7000, '*'), kelnor::EMaskElementsText, "7000 stars");
  expectError("abc", std::string(8000, '{') + "a" + std::string(8000, '}'), kelnor::EMaskNestingText,
              "8000 nested alternatives");
  expectError("abc", std::string(8000, '<') + "a" + std::string(8000, '>'), kelnor::EMaskNestingText,
              "8000 nested negations");

  // At the bounds the masks work.
  const int deepest = kelnor::MaxMaskNesting - 1;  // the group of the outer level counts too
  EXPECT_TRUE(MatchWildcardMask("ab", std::string(deepest, '{') + "a;x" + std::string(deepest, '}') + "b"));
  std::string stars;
  for (int i = 0; i < kelnor::MaxMaskElements / 2; ++i) stars += "*a";
  EXPECT_TRUE(MatchWildcardMask(std::string(kelnor::MaxMaskElements / 2, 'a'), stars));
  // One a short, every split of the text is tried: the cost bound ends it.
  expectError(std::string(kelnor::MaxMaskElements / 2 - 1, 'a'), stars, kelnor::EMaskCostText, "a thousand runs");
  EXPECT_TRUE(MatchWildcardMask("abc", std::string(kelnor::MaxMaskElements, '*')));
}

// Nested negations over a long name: the match ends (with a result or the
// mask error) instead of trying every split at every level.
TEST(WildcardMask, NestedNegationsStayBounded) {
  const std::string name(100, 'a');
  for (int depth : {1, 2, 3, 20, 200}) {
    std::string mask = std::string(depth, '<') + "*b*" + std::string(depth, '>');
    try {
      // An odd number of negations: every name without a b.
      EXPECT_EQ(MatchWildcardMask(name, mask), depth % 2 == 1) << depth;
    } catch (const kelnor::EMaskError& e) {
      EXPECT_EQ(e.Message(), kelnor::EMaskCostText) << depth;
      EXPECT_GT(depth, 3);
    }
  }
  // The engine's own wildcard case: many runs over a long text.
  EXPECT_FALSE(MatchWildcardMask(std::string(100, 'a'), "*a*a*a*a*a*a*b"));
}

// Masks and names outside the code page are matched on their own UTF-16
// letters: a Greek mask is no row of question marks.
TEST(WildcardMask, WideMasksMatchTheirOwnLetters) {
  struct WideCase {
    const wchar_t* mask;
    std::vector<std::wstring> matches;
    std::vector<std::wstring> misses;
  };
  const std::vector<WideCase> cases = {
      {L"*\u0396\u03c9\u03ae*", {L"\u0396\u03c9\u03ae.txt", L"1931_\u0396\u03c9\u03ae"}, {L"abc.txt", L"???.txt", L"Zoi.txt"}},
      {L"\u0141\u00f3d\u017a*", {L"\u0141\u00f3d\u017a 1901.jpg"}, {L"L\u00f3dz 1901.jpg", L"\u0142\u00f3d\u017a.jpg"}},
      {L"???.txt", {L"\u0396\u03c9\u03ae.txt"}, {L"\u0396\u03c9.txt"}},
      // A class range beyond the code page, and one letter excluded.
      {L"[%:\u03b1\u03c9]", {L"\u03c9\u03b1\u03b2"}, {L"\u0396\u03c9\u03ae", L"abc"}},
      {L"[%:!\u0141]", {L"L\u00f3dz"}, {L"\u0141\u00f3d\u017a"}},
      // Two letters in falling order are no range: both must occur.
      {L"[2:?\u017a\u0141]", {L"\u0141\u017a", L"\u017a\u0141"}, {L"\u0141\u0141"}},
      {L"{*.jpg;\u0396*}", {L"a.jpg", L"\u0396\u03c9\u03ae.txt"}, {L"a.txt"}},
      {L"<\u0141*>", {L"L\u00f3dz"}, {L"\u0141\u00f3d\u017a"}},
      {L"\\\u0141*", {L"\u0141\u00f3d\u017a"}, {L"L\u00f3dz"}},
      {L"(1;10;\u066b)", {L"2\u066b5"}, {L"2,5"}},
  };
  for (const WideCase& c : cases) {
    const std::wstring mask = c.mask;
    for (const std::wstring& t : c.matches)
      EXPECT_TRUE(MatchWildcardMask(t, mask)) << kelnor::WideToUtf8(mask) << " / " << kelnor::WideToUtf8(t);
    for (const std::wstring& t : c.misses)
      EXPECT_FALSE(MatchWildcardMask(t, mask)) << kelnor::WideToUtf8(mask) << " / " << kelnor::WideToUtf8(t);
  }
  // A byte text keeps its byte order in classes: [\xE0\xFF] spans the
  // code page's bytes from 0xE0 to 0xFF.
  EXPECT_TRUE(MatchWildcardMask(std::string("\xE9"), std::string("[\xE0\xFF]")));
  EXPECT_FALSE(MatchWildcardMask(std::string("\x80"), std::string("[\xE0\xFF]")));
}

// Names written with a letter and its separate accents (as a Mac writes
// them) and names with the precomposed letter are one name to the masks.
#include <gtest/gtest.h>

#include "app/supermsk.h"
#include "framework/base/SysUtils.h"

using kelnor::ComposedText;
using kelnor::DecomposedText;
using kelnor::MatchWildcardMask;
using kelnor::WideString;

TEST(ComposedMask, NormalFormsOfTheSystem) {
  // The expected forms are Unicode's own (its composition tables), written
  // out by hand.
  const struct {
    const wchar_t* text;
    const wchar_t* composed;
    const wchar_t* decomposed;
  } cases[] = {
      {L"Cafe\u0301", L"Caf\u00e9", L"Cafe\u0301"},
      {L"Caf\u00e9", L"Caf\u00e9", L"Cafe\u0301"},
      {L"\u0141o\u0301dz\u0301", L"\u0141\u00f3d\u017a", L"\u0141o\u0301dz\u0301"},  // Ł has no decomposition
      {L"\u0435\u0308", L"\u0451", L"\u0435\u0308"},                                 // Cyrillic ё
      {L"x\u0301", L"x\u0301", L"x\u0301"},                                          // no precomposed letter
      {L"a\u0323\u0302", L"\u1ead", L"a\u0323\u0302"},                               // ậ: marks in their order
      {L"\u05e9\u05dc\u05d5\u05dd", L"\u05e9\u05dc\u05d5\u05dd", L"\u05e9\u05dc\u05d5\u05dd"},
      {L"plain.txt", L"plain.txt", L"plain.txt"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposedText(c.text), WideString(c.composed)) << kelnor::WideToUtf8(c.text);
    EXPECT_EQ(DecomposedText(c.text), WideString(c.decomposed)) << kelnor::WideToUtf8(c.text);
  }
  // A text that is no valid UTF-16 (a lone surrogate) stays as it is.
  const WideString broken = L"e\u0301\xD800";
  EXPECT_EQ(ComposedText(broken), broken);
}

TEST(ComposedMask, BothWritingsMatchTheSameMasks) {
  const WideString apart = L"Cafe\u0301 Noord.txt", whole = L"Caf\u00e9 Noord.txt";
  const struct {
    const wchar_t* mask;
    bool matches;
  } cases[] = {
      {L"*\u00e9*", true}, {L"*e\u0301*", true}, {L"Caf\u00e9 *", true}, {L"Caf? Noord.txt", true},
      {L"Cafe*", false},   {L"*e *", false},     {L"[4:az] *", false},   {L"{Caf\u00e9;Caf}*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchWildcardMask(apart, WideString(c.mask)), c.matches) << kelnor::WideToUtf8(c.mask);
    EXPECT_EQ(MatchWildcardMask(whole, WideString(c.mask)), c.matches) << kelnor::WideToUtf8(c.mask);
  }
}

#include <gtest/gtest.h>

#include "support/StrMan.h"

using namespace kelnor;

namespace {

// The delimiters the duplicate finder passes: ASCII controls, the blank
// and ASCII punctuation.
TCharSet WordDelimiters() {
  TCharSet s;
  for (int c = 1; c <= 126; ++c)
    if (c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 95) || c >= 123) s.set(c);
  return s;
}

}  // namespace

TEST(StrMan, CharClassTableFollowsLocaleAndRanges) {
  GlobalStringManager();
  struct Case {
    unsigned char c;
    uint16_t set, clear;
  } cases[] = {
      {'A', ccUpper | ccAsciiUpper | ccAsciiDelim * 0, ccLower | ccDigit | ccAsciiDelim},
      {'e', ccLower | ccAsciiLower | ccFloat, ccUpper | ccNumber},
      {'E', ccUpper | ccFloat, ccNumber},
      {0xC9, ccUpper, ccAsciiUpper | ccFloat},  // E acute in code page 1252
      {0xE9, ccLower, ccAsciiLower},
      {'5', ccDigit | ccSign | ccNumber | ccFloat, ccAsciiDelim | ccUpper},
      {'+', ccSign | ccNumber | ccFloat | ccAsciiDelim | ccPunct, ccDigit},
      {',', ccNumber | ccFloat | ccAsciiDelim, ccSign},
      {' ', ccAsciiDelim, ccControl | ccPunct},
      {'\t', ccAsciiDelim | ccControl, 0},
      {0, ccControl, ccAsciiDelim},
      {'`', ccPunct, ccAsciiDelim},
      {127, 0, ccAsciiDelim | ccControl},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CharClassTable[k.c] & k.set, k.set) << int(k.c);
    EXPECT_EQ(CharClassTable[k.c] & k.clear, 0) << int(k.c);
  }
  EXPECT_EQ(UpperCaseMap[static_cast<unsigned char>('a')], 'A');
  EXPECT_EQ(UpperCaseMap[0xE9], 0xC9);
  EXPECT_EQ(LowerCaseMap[0xC9], 0xE9);
  EXPECT_EQ(UpperCaseMap[static_cast<unsigned char>('5')], '5');
}

TEST(StrMan, BlankAndUpperCaseTests) {
  TStringManager* sm = GlobalStringManager();
  EXPECT_TRUE(sm->IsBlank(""));
  EXPECT_TRUE(sm->IsBlank(" \t\r\n "));
  EXPECT_FALSE(sm->IsBlank("  .  "));
  EXPECT_FALSE(sm->IsBlank("\xa0"));  // a code above 32 counts as visible

  EXPECT_FALSE(sm->HasUpperCase(""));
  EXPECT_FALSE(sm->HasUpperCase("abc 123 !?"));
  EXPECT_TRUE(sm->HasUpperCase("abC"));
  EXPECT_TRUE(sm->HasUpperCase("caf\xc9"));  // only capital is accented
  EXPECT_TRUE(sm->HasCharOfClass("x1", ccDigit));
  EXPECT_FALSE(sm->HasCharOfClass("", 0xFFFF));
}

TEST(StrMan, FindWordFindsWholeWordsOnly) {
  TStringManager* sm = GlobalStringManager();
  const TCharSet d = WordDelimiters();
  struct Case {
    const char* word;
    const char* text;
    int start;
    int expected;
  } cases[] = {
      {"foto", "foto 1.jpg", 1, 1},           // at the start, followed by a delimiter
      {"foto", "fotoboek.jpg", 1, 0},         // inside a longer word
      {"foto", "mijnfoto.jpg", 1, 0},         // a letter before it
      {"foto", "oude foto", 1, 6},            // ends exactly at the end
      {"FOTO", "de foto's", 1, 4},            // case is ignored
      {"foto", "de FOTO", 1, 4},
      {"caf\xe9", "het CAF\xc9", 1, 5},       // accented capitals too
      {"foto", "foto en foto", 2, 9},         // from the start position on
      {"foto", "foto", 0, 1},                 // start below 1 searches from 1
      {"foto", "foto", -5, 1},
      {"foto", "fot", 1, 0},                  // longer than the text
      {"foto", "xx foto", 6, 0},              // longer than the rest
      {"", "foto", 1, 0},                     // empty word
      {"foto", "", 1, 0},
      {"foto", "fotofoto foto", 1, 10},        // skips hits without delimiters
  };
  for (const Case& c : cases)
    EXPECT_EQ(sm->FindWord(c.word, c.text, c.start, d), c.expected) << c.word << " in " << c.text;
  EXPECT_TRUE(sm->ContainsWord("foto", "een foto.", d));
  EXPECT_FALSE(sm->ContainsWord("foto", "fotos", d));
  // Only the caller's set delimits: without the blank a blank is a letter.
  TCharSet dots;
  dots.set('.');
  EXPECT_FALSE(sm->ContainsWord("foto", "een foto", dots));
  EXPECT_TRUE(sm->ContainsWord("foto", "een.foto", dots));
}

TEST(StrMan, FormatDateUsesTheFormatOrTheShortDateFormat) {
  TFormatSettingsGuard guard;
  GetFormatSettings();
  TStringManager* sm = GlobalStringManager();
  TDateTime date = EncodeDate(2024, 3, 5);
  EXPECT_EQ(sm->FormatDate("dd.mm.yyyy", date), "05.03.2024");
  EXPECT_EQ(sm->FormatDate("dd mmm yyyy", date), "05 " + FormatSettings().ShortMonthNames[2] + " 2024");
  EXPECT_EQ(sm->FormatDate("", date), FormatDateTime(FormatSettings().ShortDateFormat, date));
  // The users' locale (Dutch) writes d-M-yyyy.
  EXPECT_EQ(sm->FormatDate("", date), "5-3-2024");
}

// What the user is told when the shell cannot open a file, and how a long
// typed text is quoted in a message.
#include <gtest/gtest.h>

#include <vector>

#include "app/Dialogs.h"
#include "framework/base/Seams.h"

namespace {

using namespace kelnor;

// ShellExecute reports success with a value above 32, so 33 and 32 test both sides of that border.
// Both seams are replaced: one returns the code of the case, the other records the message instead
// of showing a box.
TEST(OpenWithProgram, ASuccessSaysNothingAFailureNamesTheTargetAndTheReason) {
  struct Case {
    intptr_t code;
    bool opened;
    const char* reason;  // part of the message; null: no message
  };
  const std::vector<Case> cases = {
      {42, true, nullptr},
      {33, true, nullptr},
      {32, false, "een onderdeel (DLL) van het programma is niet gevonden."},
      {31, false, "er is geen programma aan dit soort bestand gekoppeld."},
      {2, false, "het bestand is niet gevonden."},
      {3, false, "het pad is niet gevonden."},
      {5, false, "Windows weigert de toegang."},
      {26, false, "het is in gebruik door een ander programma."},
      {0, false, "er is niet genoeg geheugen."},
      {17, false, "onbekende fout (code 17)."},
  };
  const AnsiString target = "C:\\Materiaal\\Teksten\\notitie van oom Kees.qqx";
  for (const Case& c : cases) {
    // The lambdas below hold this round's locals by reference, so the seams are set anew for each
    // case.
    TSeamGuard guard;
    std::vector<AnsiString> messages;
    std::vector<UINT> flags;
    Seams().MessageBox = [&](HWND, const AnsiString& text, const AnsiString&, UINT f) {
      messages.push_back(text);
      flags.push_back(f);
      return IDOK;
    };
    AnsiString asked;
    Seams().ShellExecute = [&](HWND, const AnsiString& verb, const AnsiString& file, const AnsiString&,
                               const AnsiString&, int) -> intptr_t {
      asked = verb + " " + file;
      return c.code;
    };
    EXPECT_EQ(OpenWithProgram(target), c.opened) << c.code;
    EXPECT_EQ(asked, "open " + target);
    if (!c.reason) {
      EXPECT_TRUE(messages.empty()) << c.code;
      continue;
    }
    // ASSERT and not EXPECT, because messages[0] and flags[0] below must not be touched when
    // nothing was recorded.
    ASSERT_EQ(messages.size(), 1u) << c.code;
    EXPECT_EQ(messages[0], "Kan niet openen:\r\n" + target + "\r\n\r\nReden: " + c.reason);
    // The mask leaves only the icon bits, so the choice of buttons does not matter here.
    EXPECT_EQ(flags[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
}

TEST(ShortenedForMessage, KeepsShortTextsAndCutsLongOnesWithDots) {
  const WideString exact(kLongestQuotedText, L'a');
  EXPECT_EQ(ShortenedForMessage(L""), L"");
  EXPECT_EQ(ShortenedForMessage(L"foto 1920"), L"foto 1920");
  // A text of exactly the limit is still returned whole.
  EXPECT_EQ(ShortenedForMessage(exact), exact);
  const WideString longer(600, L'z');
  const WideString cut = ShortenedForMessage(L"Zo\u00EB " + longer);
  // The three dots count towards the limit: of the 604 characters, kLongestQuotedText - 3 remain
  // in front of them.
  EXPECT_EQ(cut.size(), kLongestQuotedText);
  EXPECT_EQ(cut.substr(0, 4), L"Zo\u00EB ");
  EXPECT_EQ(cut.substr(cut.size() - 4), L"z...");
}

}  // namespace

// Texts in the preview: encodings by byte-order mark, NULs and line ends,
// and a text too large to lay out at once.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <usp10.h>
#include <cstdio>

#include "PreviewFixture.h"
#include "framework/base/Guards.h"
#include "support/SxMemo.h"
#include "tests/common/InkMask.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/PeakMemory.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using kelnor::test::PumpInput;
using kelnor::test::ShowInFront;

// The text the memo's window holds.
std::wstring MemoWindowText(TPreviewPane* pane) {
  const int length = GetWindowTextLengthW(pane->Memo()->Handle());
  std::wstring window(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(pane->Memo()->Handle(), window.data(), length + 1);
  window.resize(static_cast<size_t>(length));
  return window;
}

// UTF-16 bytes of a wide text, with its mark first.
std::string Utf16Bytes(const std::wstring& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : text) {
    const char lo = char(c & 0xFF), hi = char(c >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

// Each file shows its own letters, read back from the memo and from its
// window: UTF-16 by its mark in either byte order, NULs as blanks with the
// lines after them kept, every kind of line end as one.
TEST_F(PreviewTest, TextsShowByTheirMarksWithNulsAsBlanks) {
  const std::wstring names =
      L"Gr\u00fc\u00df \u0141\u00f3d\u017a \u0396\u03c9\u03ae \u0418\u0432\u0430\u043d\u043e\u0432";
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring shown;
  };
  const Case cases[] = {
      {"le.txt", Utf16Bytes(names + L"\r\nregel 2\r\n", false), names + L"\r\nregel 2\r\n"},
      {"be.txt", Utf16Bytes(names + L"\nregel 2", true), names + L"\r\nregel 2"},
      // A character beyond the basic plane (a surrogate pair) and an odd
      // byte at the end, which is no character.
      {"pair.txt", Utf16Bytes(L"a\U0001D11Eb", false) + "x", L"a\U0001D11Eb"},
      {"le-nul.txt", Utf16Bytes(std::wstring(L"voor", 4) + L'\0' + L"na\r\nvolgende", false), L"voor na\r\nvolgende"},
      {"ansi-nul.txt", std::string("M\xFCller\0Jan\r\nregel 2\r\n", 21), L"M\u00fcller Jan\r\nregel 2\r\n"},
      {"utf8-nul.txt",
       std::string("\xC5\x81\xC3\xB3"
                   "d\xC5\xBA\0\0z\nx",
                   12),
       L"\u0141\u00f3d\u017a  z\r\nx"},
      {"ends.txt", "a\rb\nc\r\nd\n\re", L"a\r\nb\r\nc\r\nd\r\n\r\ne"},
      {"le-mark-only.txt", "\xFF\xFE", L""},
      // Lines that start with a spacing mark or a modifier letter: the code
      // page's tilde, and the right half ring in UTF-8 as in transliterated
      // names, alone and before other lines.
      {"tilde.txt", "\x98", L"\u02DC"},
      {"half-ring.txt", "\xCA\xBE", L"\u02BE"},
      {"names.txt",
       "\xCA\xBE"
       "Abd al-Ra\xE1\xB8\xA5m\xC4\x81n\n\xCB\x9C\n\xCA\xBF"
       "Ali",
       L"\u02BEAbd al-Ra\u1E25m\u0101n\r\n\u02DC\r\n\u02BFAli"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    TempFolder::WriteBytes(Temp.File(c.name), c.bytes);
    files.push_back(c.name);
  }
  MaterialRows(files);
  // Shown and painted: the layout that failed runs as the window shows
  // its lines.
  ShowInFront(Form.get());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectMaterial(static_cast<int>(i));
    Pane->ShowImage();
    RedrawWindow(Pane->Memo()->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpInput();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text) << WideToAnsi(Pane->NaamLabel()->WideCaption());
    EXPECT_EQ(Pane->Memo()->WideText(), cases[i].shown);
    EXPECT_EQ(MemoWindowText(Pane), cases[i].shown);
    EXPECT_EQ(Pane->NaamLabel()->WideCaption().find(L"getoond"), std::wstring::npos) << "a whole file says no part";
  }
}

// A text of 20 MB shows its first part at once, with the caption saying
// so; the cut falls on a whole character in each encoding, and the file is
// not read whole into memory. So do a text of one line too long to lay
// out at once and one strewn with control characters.
TEST_F(PreviewTest, ALargeTextShowsItsFirstPartAtOnce) {
  const size_t size = 20u << 20;
  const size_t limit = size_t(PreviewMaxTextBytes);
  struct Case {
    const char* name;
    std::string unit;  // repeated to the size
    size_t skip;       // bytes of the mark
    bool utf16;
    std::string cutInside;  // a character that the limit cuts
    size_t into;            // after this many of its bytes
    std::wstring before;    // what stands before it, the end of the part shown
    bool layoutCut = false;  // cut by the layout's time within the size limit
  };
  const std::string clef16 = Utf16Bytes(L"\U0001D11E", false).substr(2);
  const Case cases[] = {
      {"groot-ansi.txt", "Akte van M\xFCller, geboren te Zwolle.\r\n", 0, false, "", 0, L""},
      {"groot-utf8.txt",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xF0\x9D\x84\x9E \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n",
       0, false, "\xF0\x9D\x84\x9E", 2, L"\u017a "},
      {"groot-utf16.txt", Utf16Bytes(L"\U0001D11E\u0141\u00f3d\u017a \u0396\u03c9\u03ae\r\n", false).substr(2), 2,
       true, clef16, 2, L"\u03ae\r\n"},
      // One line of 20 MB: the edit control's time grows by the square of
      // a line's length (the line is cut long before the limit).
      {"groot-regel.txt", "woord \xC3\xA9\xC3\xA9n ", 0, false, "", 0, L"", true},
      // Control characters among letters, digits and punctuation (what a
      // UTF-16 text read a byte off gives): each shows as the replacement
      // mark, and the edit control's time for such runs bounds the part.
      {"groot-stuurtekens.txt", "A\x04k\x1Ft\x04e\x04 1\x04:\x048\x04@\x049\x04!\x048\x04\r\n", 0, false, "", 0, L"",
       true},
  };
  for (const Case& c : cases) {
    std::string bytes = c.utf16 ? std::string("\xFF\xFE") : std::string();
    while (bytes.size() < size) bytes += c.unit;
    // The first line is told apart from the rest.
    const std::string begin = c.utf16 ? std::string("B\0E\0G\0I\0N\0", 10) : std::string("BEGIN");
    bytes.insert(c.skip, begin);
    if (!c.cutInside.empty()) {
      // Filled out after its first word so that the limit cuts a character.
      const size_t at = bytes.rfind(c.cutInside, limit - c.into);
      ASSERT_NE(at, std::string::npos);
      std::string fill(limit - c.into - at, 'x');
      for (size_t k = 1; c.utf16 && k < fill.size(); k += 2) fill[k] = '\0';
      bytes.insert(c.skip + begin.size(), fill);
      ASSERT_EQ(bytes.compare(limit - c.into, c.cutInside.size(), c.cutInside), 0) << c.name;
    }
    TempFolder::WriteBytes(Temp.File(c.name), bytes);
  }
  MaterialRows({cases[0].name, cases[1].name, cases[2].name, cases[3].name, cases[4].name});
  Pane->cbWordWrap()->SetChecked(true);
  Pane->ApplyWordWrap();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectMaterial(static_cast<int>(i));
    const size_t peakBefore = kelnor::test::PeakWorkingSet();
    const auto start = std::chrono::steady_clock::now();
    Pane->ShowImage();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s shown in %.2f s\n", cases[i].name, seconds);
    // Only a guard against a runaway (the whole file took most of a
    // minute): each shows in well under a second at rest, under three with
    // the suite beside it on a machine two or three times slower; the
    // time the user waits is bench_text_preview's figure. What the layout
    // gets is checked below by its units.
    EXPECT_LT(seconds, 60.0);
    EXPECT_LT(kelnor::test::PeakWorkingSet() - peakBefore, size_t(16) << 20) << "the whole file was held";
    const std::wstring shown = MemoWindowText(Pane);
    EXPECT_EQ(shown.substr(0, 5), L"BEGIN");
    EXPECT_GT(shown.size(), size_t(5000));
    EXPECT_LE(shown.size(), size_t(PreviewMaxTextBytes));
    // The edit control gets no more than the layout's budget allows.
    EXPECT_LE(PreviewLayoutCost(shown), PreviewLayoutBudget);
    // No character cut in two: no replacement character (but for the
    // control characters), no lone surrogate; no control character.
    if (i != 4) {
      EXPECT_EQ(shown.find(L'\uFFFD'), std::wstring::npos);
    }
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](wchar_t c) { return c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n'; }),
              0);
    const wchar_t last = shown.back();
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "a lead surrogate without its trail";
    // Where the limit cuts a character, the part shown ends before it.
    const std::wstring& before = cases[i].before;
    EXPECT_TRUE(shown.size() >= before.size() && shown.compare(shown.size() - before.size(), before.size(), before) == 0)
        << WideToAnsi(shown.substr(shown.size() - std::min<size_t>(shown.size(), 8)));
    // The caption names the reason of a cut by the layout's time; a cut by
    // the size alone says no more than that the beginning is shown.
    const std::wstring note = cases[i].layoutCut ? L"  [alleen het begin getoond, alles tonen zou te lang duren] "
                                                 : L"  [alleen het begin getoond] ";
    EXPECT_EQ(Pane->NaamLabel()->WideCaption().find(note + AnsiToWide(cases[i].name)), 0u)
        << WideToAnsi(Pane->NaamLabel()->WideCaption());
  }
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// Whole repeats of unit while their UTF-8 stays within the preview's
// limit.
std::wstring Filled(const std::wstring& unit) {
  std::wstring text;
  const size_t unitBytes = WideToUtf8(unit).size();
  for (size_t bytes = 0; bytes + unitBytes <= size_t(PreviewMaxTextBytes); bytes += unitBytes) text += unit;
  return text;
}

// Texts of the preview's full size that cost the edit control's layout
// far more than Dutch lines do, each in UTF-8 as a file: letters each with
// a combining mark in one line (the wrap of such a word grows with its
// cube) and in lines of 80 (cheap), lines of tabs and a tab after every
// second letter (each tab costs by the tabs before it in its line),
// Tamil, Hindi, Myanmar and a word-by-word mix of eight scripts (shaped
// letter by letter, and each change of script a run of its own). The
// budget's units are counted for each: the shown part is the text's own
// beginning, within the budget, cut only where one more character would
// pass it; the texts that the old count let through whole or nearly so
// are cut where the edit control's measured cost stays well within a
// second, and the priced scripts cost more a letter than Dutch.
TEST_F(PreviewTest, EachTextIsCutByWhatItsLayoutCosts) {
  std::wstring markedLine;
  for (int i = 0; i < 40; ++i) markedLine += L"e\u0308";
  const struct {
    const char* name;
    std::wstring text;
    size_t most;  // characters shown at most (0: no bound)
    double againstDutch;  // units a character at least this many times Dutch's (0: any)
  } cases[] = {
      {"nederlands", Filled(L"Akte van geboorte: Jan Hendrik M\u00fcller, zoon van Pieter, Zwolle 1898.\r\n"), 0, 0},
      // 2,700 characters took nine seconds on a loaded machine; 1,200
      // half of one.
      {"tekens-met-teken-een-regel", Filled(L"a\u0301"), 1200, 0},
      {"tekens-met-teken-regels", Filled(markedLine + L"\r\n"), 0, 0},
      // A line of 100 tabs took 44 ms at rest, 100 under load: 20 of them
      // within a second.
      {"tabs-regels", Filled(std::wstring(100, L'\t') + L"\r\n"), 20 * 102, 0},
      // A line of 4,000 such characters took half a second.
      {"tab-om-de-twee", Filled(L"ab\t"), 4000, 0},
      {"tamil",
       Filled(L"\u0baa\u0bbf\u0bb1\u0baa\u0bcd\u0baa\u0bc1\u0b9a\u0bcd \u0b9a\u0bbe\u0ba9\u0bcd\u0bb1\u0bbf\u0ba4"
              L"\u0bb4\u0bcd: \u0bb0\u0bbe\u0bae\u0b9a\u0bbe\u0bae\u0bbf \u0bae\u0bc1\u0bb0\u0bc1\u0b95\u0ba9\u0bcd, "
              L"\u0ba4\u0ba8\u0bcd\u0ba4\u0bc8 \u0b95\u0ba8\u0bcd\u0ba4\u0b9a\u0bbe\u0bae\u0bbf 1905.\r\n"),
       0, 2},
      {"hindi",
       Filled(L"\u091c\u0928\u094d\u092e \u092a\u094d\u0930\u092e\u093e\u0923 \u092a\u0924\u094d\u0930: "
              L"\u0930\u093e\u092e \u092a\u094d\u0930\u0938\u093e\u0926 \u0936\u0930\u094d\u092e\u093e, 1905\u0964\r\n"),
       0, 2},
      {"myanmar",
       Filled(L"\u1019\u103d\u1031\u1038\u1005\u102c\u101b\u1004\u103a\u1038: \u1026\u1038\u1019\u1031\u102c"
              L"\u1004\u103a\u104a \u101b\u1014\u103a\u1000\u102f\u1014\u103a \u1041\u1049\u1040\u1045\u104b\r\n"),
       0, 2},
      {"acht-schriften",
       Filled(L"Jan \u0418\u0432\u0430\u043d \u0393\u03b5\u03ce\u03c1\u03b3\u03b9\u03bf\u03c2 \u05de\u05e9\u05d4 "
              L"\u0623\u062d\u0645\u062f \u0930\u093e\u092e \u0bae\u0bc1\u0bb0\u0bc1\u0b95\u0ba9\u0bcd "
              L"\u0e2a\u0e21\u0e0a\u0e32\u0e22 \u5f20\u4f1f 1905\r\n"),
       0, 1.5},
  };
  double dutchPerLetter = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Temp.File(std::string(c.name) + ".txt");
    TempFolder::WriteBytes(path, WideToUtf8(c.text));
    const TTextCut cut = LoadPreviewText(path, Pane->Memo());
    const std::wstring shown = MemoWindowText(Pane);
    ASSERT_LE(shown.size(), c.text.size());
    EXPECT_TRUE(c.text.compare(0, shown.size(), shown) == 0) << "not the text's own beginning";
    EXPECT_EQ(cut, shown.size() < c.text.size() ? TTextCut::Layout : TTextCut::None);
    // Through the pane, the caption says why a text within the size limit
    // is cut, and says nothing of a whole one.
    MaterialRows({std::string(c.name) + ".txt"});
    SelectMaterial(0);
    Pane->ShowImage();
    const std::wstring caption = Pane->NaamLabel()->WideCaption();
    EXPECT_EQ(MemoWindowText(Pane).size(), shown.size());
    if (cut == TTextCut::Layout) {
      EXPECT_EQ(caption.find(L"  [alleen het begin getoond, alles tonen zou te lang duren] " + AnsiToWide(c.name)), 0u)
          << WideToAnsi(caption);
    } else {
      EXPECT_EQ(caption.find(L"getoond"), std::wstring::npos) << WideToAnsi(caption);
    }
    const uint64_t cost = PreviewLayoutCost(shown), whole = PreviewLayoutCost(c.text);
    EXPECT_LE(cost, PreviewLayoutBudget);
    if (shown.size() < c.text.size()) {
      // One more character (two for CR LF) would pass the budget.
      EXPECT_GT(PreviewLayoutCost(c.text.substr(0, shown.size() + 2)), PreviewLayoutBudget);
    }
    if (c.most) {
      EXPECT_LE(shown.size(), c.most);
    }
    const double perLetter = double(whole) / double(c.text.size());
    std::printf("%-28s %7zu of %7zu characters shown, %6.0f units a character\n", c.name, shown.size(),
                c.text.size(), perLetter);
    if (std::string(c.name) == "nederlands") {
      dutchPerLetter = perLetter;
      EXPECT_EQ(shown.size(), c.text.size()) << "Dutch lines of the full size show whole";
    }
    // Shaped scripts cost the edit control two to three times a Latin
    // letter (the mix, half of it Latin, Cyrillic and Greek, one and a
    // half to two and a half).
    EXPECT_GE(perLetter, c.againstDutch * dutchPerLetter);
  }
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// The texts of the benchmark's corpus (bench/make_text_corpus.py, made for
// the suite in the test folder's "corpus"): the real ones that the edit
// control laid out whole within half a second show whole (every letter,
// counted), the pathological ones that took it seconds are cut, each to
// its own beginning and within the budget. Which is which comes from the
// benchmark's times beside the characters shown (bench_text_preview); the
// suite counts characters only.
TEST_F(PreviewTest, CorpusTextsShowWholeOrAreCutAsTheirLayoutTook) {
  const struct {
    const char* name;
    bool whole;
  } cases[] = {
      {"nederlands", true}, {"pools", true}, {"russisch", true}, {"grieks", true}, {"hebreeuws", true},
      {"arabisch", true}, {"perzisch", true}, {"hindi", true}, {"tamil", true}, {"bengaals", true},
      {"georgisch", true}, {"armeens", true}, {"ethiopisch", true}, {"koreaans", true}, {"vietnamees", true},
      {"hebreeuws-utf16", true}, {"arabisch-utf16", true}, {"vietnamees-losse-tekens", true},
      {"khmer-zwsp", true}, {"thai", true}, {"tibetaans-tsheg", true}, {"chinees", true}, {"japans", true},
      {"hexdump", true}, {"letter-teken-regels", true}, {"latijn-cyrillisch-utf16", true},
      {"russisch-utf16", true}, {"chinees-utf16", true},
      {"letter-teken-een-regel", false}, {"tabs-regels", false}, {"tab-om-de-twee", false},
      {"stuurtekens", false}, {"een-regel", false}, {"russisch-als-codepagina", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString path = AnsiString("corpus\\") + c.name + ".txt";
    bool cutBySize = true;
    const WideString whole = ReadPreviewText(path, PreviewMaxTextBytes, cutBySize);
    ASSERT_GT(whole.size(), size_t(30000)) << "the corpus text is missing";
    EXPECT_FALSE(cutBySize);
    const TTextCut cut = LoadPreviewText(path, Pane->Memo());
    const std::wstring shown = MemoWindowText(Pane);
    EXPECT_EQ(cut, c.whole ? TTextCut::None : TTextCut::Layout);
    if (c.whole) {
      EXPECT_EQ(shown.size(), whole.size());
    } else {
      EXPECT_LT(shown.size(), whole.size());
      EXPECT_GT(shown.size(), size_t(500));
      EXPECT_TRUE(whole.compare(0, shown.size(), shown) == 0) << "not the text's own beginning";
      EXPECT_LE(PreviewLayoutCost(shown), PreviewLayoutBudget);
    }
  }
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

std::wstring ClipboardText() {
  std::wstring text;
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(10);
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Tab lists whose cells end in a combining mark, and others beside them:
// the memo, its window and what the user copies out of it with Ctrl+A and
// Ctrl+C (real keys) are the file's own characters, nothing added before a
// tab and nothing taken away (a zero-width space of the file's own stays).
TEST_F(PreviewTest, TabListsShowAndCopyTheFilesOwnCharacters) {
  std::wstring cases[] = {
      // Pointed Hebrew, each cell ending in a point.
      L"\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd\t\u05d1\u05b8\t\u05d0\u05b1\t1905\r\n"
      L"\u05de\u05b9\u05e9\u05b6\u05c1\u05d4\t\u05db\u05bc\u05b9\u05d4\u05b5\u05df\t1910\r\n",
      // A Russian export: every cell ends in a Cyrillic letter.
      L"\u0418\u0432\u0430\u043d\u043e\u0432\t\u0418\u0432\u0430\u043d\t\u041c\u043e\u0441\u043a\u0432\u0430\t1905\r\n",
      // Decomposed and precomposed marks before a tab and a line end.
      L"y\u0308\t\u014b\u0303\t\u00ff\te\u0301\r\nn\u0303\r\n",
      // A zero-width space of the file's own before a tab.
      L"a\u200b\tb\u0301\u200b\tc\r\n",
      // An export of pointed Hebrew names, many cells ending in a point
      // (laid out as it stands, Wine's edit control ended the program).
      std::wstring(),
  };
  std::wstring& hebrew = cases[std::size(cases) - 1];
  const wchar_t* cells[] = {L"\u05e0\u05b4\u05ea\u05b3\u05e8\u05b4\u05e1\u05dd\u05bc",
                            L"\u05d0\u05b4\u05bc\u05d9\u05bc \u05d8\u05de\u05b7\u05e2\u05b8",
                            L"\u05d8\u05d8\u05b7\u05bc\u05e6\u05b8\u05bc", L"akte 132/1881",
                            L"\u05db\u05b4\u05bc\u05d1\u05b0"};
  for (int row = 0; row < 400; ++row) {
    hebrew += std::to_wstring(row);
    for (int k = 0; k < 7; ++k) hebrew += std::wstring(L"\t") + cells[(row + k) % std::size(cells)];
    hebrew += L"\r\n";
  }
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    files.push_back("tabs" + std::to_string(i) + ".txt");
    TempFolder::WriteBytes(Temp.File(files.back()), WideToUtf8(cases[i]));
  }
  MaterialRows(files);
  ShowInFront(Form.get());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    SelectMaterial(int(i));
    Pane->ShowImage();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text);
    EXPECT_TRUE(Pane->Memo()->WideText() == cases[i]);
    EXPECT_TRUE(MemoWindowText(Pane) == cases[i]);
    // Ctrl+A selects every character, Ctrl+C copies them as they are.
    kelnor::test::FocusWindow(Pane->Memo()->Handle());
    kelnor::test::CtrlKey('A');
    DWORD from = 1, to = 0;
    SendMessageW(Pane->Memo()->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, DWORD(cases[i].size()));
    kelnor::test::CtrlKey('C');
    EXPECT_TRUE(ClipboardText() == cases[i]) << "the copy differs from the file";
  }
}

// The faces a face's font links join to it count as its own: a face that
// lacks the ideographs but whose links name a face that has them (as
// Verdana on Windows) draws them at the ordinary price, and a Chinese text
// of the preview's full size is not cut for their sake.
TEST_F(PreviewTest, IdeographsThroughAFacesFontLinksArePricedAsDrawn) {
  // A face of the machine without the ideographs, and one with them.
  struct TFound {
    std::wstring without, with;
  } found;
  HDC dc = GetDC(nullptr);
  LOGFONTW any{};
  any.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &any,
      [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data) -> int {
        auto* f = reinterpret_cast<TFound*>(data);
        if (!(type & TRUETYPE_FONTTYPE) || lf->lfFaceName[0] == L'@') return 1;
        const std::vector<bool> map = PreviewGlyphMap(lf->lfFaceName);
        // (Its own map: the ideographs of the fallback's face aside.)
        if (LinkedFaces(lf->lfFaceName).empty() && map[L'a'] && f->without.empty()) {
          HDC dc2 = GetDC(nullptr);
          HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, lf->lfFaceName);
          HGDIOBJ old = SelectObject(dc2, font);
          WORD glyph[2] = {};
          const wchar_t han[2] = {0x738B, 0x4E2D};
          GetGlyphIndicesW(dc2, han, 2, glyph, GGI_MARK_NONEXISTING_GLYPHS);
          SelectObject(dc2, old);
          DeleteObject(font);
          ReleaseDC(nullptr, dc2);
          if (glyph[0] == 0xFFFF && glyph[1] == 0xFFFF) f->without = lf->lfFaceName;
        }
        if (map[0x738B] && map[0x4E2D] && f->with.empty()) f->with = lf->lfFaceName;
        return f->without.empty() || f->with.empty() ? 1 : 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  if (found.without.empty() || found.with.empty())
    GTEST_SKIP() << "no face without the ideographs beside one with them";
  std::wstring chinese;
  const std::wstring line =
      L"\u738b\u4e2d\u534e\uff0c\u751f\u4e8e\u4e00\u4e5d\u3007\u4e94\u5e74\u3002\u5176\u7236\u738b\u5927\u5c71\u3002\r\n";
  while (WideToUtf8(chinese + line).size() <= size_t(PreviewMaxTextBytes)) chinese += line;
  const std::vector<bool> alone = PreviewGlyphMap(found.without);
  size_t end = 0;
  PreviewLayoutCost(chinese, &end, &alone);
  // (Where the system's fallback face for the ideographs has them, they
  // cost no fruitless search either.)
  if (!alone[0x738B]) {
    EXPECT_LT(end, chinese.size()) << "a face without the ideographs and no links is priced as the fallback";
  }
  // Its links name the face that has them. The key is the session's, which
  // the program's other tests read: what stood there before (the value, or
  // the key itself) is put back afterwards.
  const wchar_t* key = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
  HKEY links = nullptr;
  DWORD created = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &links, &created),
            ERROR_SUCCESS);
  DWORD oldType = 0, oldBytes = 0;
  const bool hadValue =
      RegQueryValueExW(links, found.without.c_str(), nullptr, &oldType, nullptr, &oldBytes) == ERROR_SUCCESS;
  std::vector<BYTE> oldValue(oldBytes);
  if (hadValue && oldBytes)
    RegQueryValueExW(links, found.without.c_str(), nullptr, &oldType, oldValue.data(), &oldBytes);
  auto restored = ScopeExit([&] {
    if (hadValue)
      RegSetValueExW(links, found.without.c_str(), 0, oldType, oldValue.data(), oldBytes);
    else
      RegDeleteValueW(links, found.without.c_str());
    RegCloseKey(links);
    if (created == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
  });
  // A file alone names no face; then the linked face, scaled.
  std::wstring value = L"NOSUCHFILE.TTF";
  value.push_back(L'\0');
  value += L"CJK.TTC," + found.with + L",128,96";
  value.push_back(L'\0');
  value.push_back(L'\0');
  ASSERT_EQ(RegSetValueExW(links, found.without.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                           DWORD(value.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(LinkedFaces(found.without), std::vector<std::wstring>{found.with});
  const std::vector<bool> linked = PreviewGlyphMap(found.without);
  EXPECT_TRUE(linked[0x738B] && linked[L'a']);
  PreviewLayoutCost(chinese, &end, &linked);
  EXPECT_EQ(end, chinese.size()) << "the Chinese text is cut though its links draw it";
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// A text's caption names the file with its size and date, and no picture
// size (the view still holds the picture shown before). A name holding
// characters beyond the basic plane (private use, which no font has)
// shows each as one box, as Uniscribe lays it out, not as two halves: the
// caption's ink on the screen is as wide as its layout by Uniscribe in the
// label's font.
TEST_F(PreviewTest, ATextsCaptionNamesTheFileAndShowsEachCharacterOnce) {
  WriteBmp("foto.bmp", 40, 20);
  const std::string name = "<U+10FFFD><U+10FFFD><U+10FFFD>.txt";
  TempFolder::WriteBytes(Temp.File(name), "tekst");
  MaterialRows({"foto.bmp", name});
  ShowInFront(Form.get());
  SelectMaterial(0);
  Pane->ShowImage();
  ASSERT_EQ(Pane->Kind(), TPreviewKind::Image);
  SelectMaterial(1);
  Pane->ShowImage();
  ASSERT_EQ(Pane->Kind(), TPreviewKind::Text);
  const std::wstring caption = Pane->NaamLabel()->WideCaption();
  EXPECT_EQ(caption.find(L"  \U0010FFFD\U0010FFFD\U0010FFFD.txt  ["), 0u);
  EXPECT_EQ(caption.find(L"bxh"), std::wstring::npos) << WideToAnsi(caption);
  // The caption laid out by Uniscribe and by GDI, which draws each half.
  TSbLabel* label = Pane->NaamLabel();
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font()->Handle());
  SIZE gdi{};
  GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &gdi);
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  const int n = int(caption.size());
  ASSERT_TRUE(SUCCEEDED(ScriptStringAnalyse(dc, caption.c_str(), n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, &ssa)));
  const int laidOut = ScriptString_pSize(ssa)->cx;
  ScriptStringFree(&ssa);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (gdi.cx - laidOut < 6) GTEST_SKIP() << "the fonts draw a half as wide as nothing";
  ASSERT_LT(laidOut, label->Width()) << "the caption is cut";
  label->Repaint();
  kelnor::test::TRootPicture screen("text_caption.png");
  ASSERT_TRUE(screen.Ok());
  const RECT area{0, 0, label->Width(), label->Height()};
  const kelnor::test::TInkRect ink =
      kelnor::test::InkRectOf([&](int x, int y) { return screen.At(label, x, y); }, area, 120);
  int first = ink.w, last = -1;
  for (int x = 0; x < ink.w; ++x)
    if (!ink.ColumnEmpty(x)) first = std::min(first, x), last = x;
  ASSERT_GE(last, first) << "no caption on the screen";
  const int width = last - first + 1;
  EXPECT_LT(std::abs(width - laidOut), std::abs(width - int(gdi.cx)))
      << "ink " << width << " px wide; Uniscribe " << laidOut << " px, GDI's halves " << gdi.cx << " px";
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// On the screen a pointed Hebrew word before a tab keeps its point under
// its letter: the memo's first line reaches lower than the same line
// without points. (Nothing stands between the point and the tab.)
TEST_F(PreviewTest, APointedHebrewWordBeforeATabKeepsItsPointOnTheScreen) {
  const std::wstring pointed = L"\u05d1\u05b8\u05d1\t\u05d1\u05b8\u05d1\tx\r\n";
  const std::wstring bare = L"\u05d1\u05d1\t\u05d1\u05d1\tx\r\n";
  ShowInFront(Form.get());
  Pane->ShowPreviewPanel(TPreviewKind::Text);
  auto inkBottom = [&](const std::wstring& text, const char* file) {
    const std::string path = Temp.File(std::string(file) + ".txt");
    TempFolder::WriteBytes(path, WideToUtf8(text));
    LoadPreviewText(path, Pane->Memo());
    EXPECT_TRUE(Pane->Memo()->WideText() == text);
    RedrawWindow(Pane->Memo()->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    kelnor::test::TRootPicture screen(file);
    EXPECT_TRUE(screen.Ok());
    if (!screen.Ok()) return -1;
    RECT r;
    GetClientRect(Pane->Memo()->Handle(), &r);
    // The first line and the blank below it, left of the second cell.
    const RECT area{0, 0, std::min<int>(r.right, 60), 30};
    const kelnor::test::TInkRect ink = kelnor::test::InkRectOf(
        [&](int x, int y) {
          POINT p{x, y};
          ClientToScreen(Pane->Memo()->Handle(), &p);
          return screen.AtScreen(p);
        },
        area, 120);
    int bottom = -1;
    for (int y = 0; y < ink.h; ++y)
      for (int x = 0; x < ink.w; ++x)
        if (ink.At(x, y)) bottom = y;
    return bottom;
  };
  const int withPoint = inkBottom(pointed, "punten.png"), without = inkBottom(bare, "kaal.png");
  ASSERT_GT(without, 0) << "no letters on the screen";
  EXPECT_GE(withPoint, without + 2) << "the point under the letter is not drawn";
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// Every text the preview cannot read is refused under a caption that names
// the file and why, in either list, with no other file's text left in
// view: a file gone since the scan, one whose folder went, one another
// program holds without sharing, a folder named as a text, and a name
// outside the code page (its letters in the caption).
// A text another program keeps open for writing (a log) is read as it
// stands. The system's errors that the suite cannot make stand beside them
// in the table of reasons.
TEST_F(PreviewTest, ATextThatCannotBeReadIsRefusedUnderItsNameAndWhy) {
  const std::wstring greek = L"\u0396\u03c9\u03ae.txt";
  TempFolder::WriteBytes(Temp.File("vorige.txt"), "de vorige tekst\r\n");
  TempFolder::WriteBytes(Temp.File("bezet.txt"), "bezet\r\n");
  TempFolder::WriteBytes(Temp.File("log.txt"), "regel 1\r\n");
  ASSERT_TRUE(CreateDirectoryW(WidePathOf(Temp.File("map.txt")).c_str(), nullptr));
  const AnsiString greekText = PathTextOf(AnsiToWide(Temp.Path()) + greek);
  // Held without sharing, and open for writing with reading shared, as
  // other programs do.
  auto open = [&](const char* name, DWORD share) {
    return CreateFileW(WidePathOf(Temp.File(name)).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE held = open("bezet.txt", 0), writing = open("log.txt", FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  auto letGo = ScopeExit([&] {
    CloseHandle(held);
    CloseHandle(writing);
  });
  const struct {
    std::string row;  // the list's path text, in the temporary folder
    const wchar_t* caption;  // after "  kan bestand niet laden, niet zichtbaar in viewer - "
  } cases[] = {
      {"weg.txt", L"weg.txt: bestand niet gevonden"},
      {"geen-map\\akte.txt", L"geen-map\\akte.txt: map niet gevonden"},
      {"bezet.txt", L"bezet.txt: bestand in gebruik door een ander programma"},
      {"map.txt", L"map.txt: is een map"},
      {greekText.substr(Temp.Path().size()), L"\u0396\u03c9\u03ae.txt: bestand niet gevonden"},
  };
  for (const bool linked : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.row + (linked ? " (linked)" : ""));
      // The previous text first, then the row (each list alone: the
      // linked list keeps its paths sorted).
      for (const std::string& row : {std::string("vorige.txt"), c.row}) {
        if (linked) {
          LinkedRows({row});
          SelectedLinked = 0;
          Pane->ShowImageDocs();
        } else {
          MaterialRows({row});
          SelectMaterial(0);
          Pane->ShowImage();
        }
        if (row == "vorige.txt") {
          ASSERT_EQ(Pane->Kind(), TPreviewKind::Text);
        }
      }
      EXPECT_EQ(Pane->NaamLabel()->WideCaption(),
                L"  kan bestand niet laden, niet zichtbaar in viewer - " + std::wstring(c.caption));
      EXPECT_EQ(Pane->Kind(), TPreviewKind::None);
      EXPECT_EQ(Pane->Memo()->WideText(), L"") << "the previous text stays in view";
    }
  }
  // Kept open for writing by another program: shown.
  MaterialRows({"log.txt"});
  SelectMaterial(0);
  Pane->ShowImage();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
  EXPECT_EQ(Pane->Memo()->WideText(), L"regel 1\r\n");
  EXPECT_EQ(Pane->NaamLabel()->WideCaption().find(L"  log.txt  ["), 0u) << WideToAnsi(Pane->NaamLabel()->WideCaption());
  // The reasons of the errors the suite cannot make.
  const std::pair<DWORD, const char*> reasons[] = {
      {ERROR_ACCESS_DENIED, "geen toegang tot het bestand"},
      {ERROR_LOCK_VIOLATION, "bestand vergrendeld door een ander programma"},
      {ERROR_NOT_READY, "station niet gereed"},
      {ERROR_BAD_NETPATH, "map niet gevonden"},
      {ERROR_CRC, "lezen mislukt (fout 23)"},
  };
  for (const auto& [error, reason] : reasons) EXPECT_EQ(TextUnreadableReason(error), reason) << error;
}

}  // namespace
}  // namespace kelnor_test

// Seeded mutations of the history file of the filter and search boxes, in
// each encoding it is read in (UTF-16 as written, UTF-8, ANSI), with huge
// counts and long entries: loaded into a history box on a form as the main
// window does, saved, read back by a second box, and both freed with their
// windows. Reading a history never fails, so any error is a fault; a
// history saved and loaded again holds the same entries; the whole cycle
// keeps within its time and memory. Also run under Wine's heap checks (see
// CMakeLists.txt).
#include <gtest/gtest.h>

#include <memory>

#include "FuzzSupport.h"
#include "framework/ui/Forms.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "unicode/UniStringList.h"

using namespace kelnor;
using namespace kelnor::fuzz;

namespace {

std::wstring TempFile() {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  return std::wstring(buf) + L"kelnor_fuzz_hist_" + std::to_wstring(GetCurrentProcessId()) + L".dat";
}

void WriteHistoryFile(const std::wstring& path, const Bytes& b) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!b.empty()) ::WriteFile(h, b.data(), DWORD(b.size()), &written, nullptr);
  CloseHandle(h);
}

Bytes Utf16(const std::wstring& text) {
  Bytes b = {0xFF, 0xFE};
  for (wchar_t c : text) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

// The main window's three histories, one with a long entry.
std::wstring HistoryText() {
  std::wstring longEntry(600, L'x');
  longEntry[100] = L'\x20AC';
  return L"[FilterTextDocs]\r\nCount=3\r\nDefaultText=*.jpg\r\nF_0=*.jpg\r\nF_1=scan ?\r\nF_2=" + longEntry +
         L"\r\n[FilterTextGekop]\r\nCount=1\r\nDefaultText=\r\nG_0=  Jansen = Bakker \r\n"
         L"[ZoekText]\r\nCount=2\r\nDefaultText=z\r\nZ_0=\x0141\x00f3d\x017a\r\nZ_1=[geen sectie]\r\n";
}

std::vector<std::wstring> ItemsOf(TsbHstcbo* c) {
  std::vector<std::wstring> out;
  for (int i = 0; i < c->Items()->Count(); ++i) out.push_back(c->Items()->Get(i));
  return out;
}

struct TBox {
  const wchar_t* section;
  const wchar_t* prefix;
};
const TBox kBoxes[] = {{L"FilterTextDocs", L"F_"}, {L"FilterTextGekop", L"G_"}, {L"ZoekText", L"Z_"}};

// A history box on its own form, set up as the main window sets up its own.
TsbHstcbo* Box(TForm* form, const TBox& b, const std::wstring& file) {
  auto* c = new TsbHstcbo(form);
  c->SetParent(form);
  c->SetSaveSection(b.section);
  c->SetPrefix(b.prefix);
  c->SetMaxHistoryLength(20);
  c->SetShowText(true);
  c->SetIniFile(file);
  return c;
}

}  // namespace

TEST(FuzzHistory, MutatedHistoryFilesLoadSaveAndFreeWithinTheirBounds) {
  const std::wstring file = TempFile();
  const std::wstring text = HistoryText();
  std::string utf8;
  for (wchar_t c : text) {  // the text is within the BMP
    if (c < 0x80) {
      utf8 += char(c);
    } else if (c < 0x800) {
      utf8 += char(0xC0 | (c >> 6));
      utf8 += char(0x80 | (c & 0x3F));
    } else {
      utf8 += char(0xE0 | (c >> 12));
      utf8 += char(0x80 | ((c >> 6) & 0x3F));
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  const std::vector<std::string> tokens = {"Count=", "F_0=", "F_1=", "DefaultText=", "[FilterTextDocs]\r\n",
                                           "\r\n", "=", "[", "]", std::string(2000, 'a'), std::string(20000, 'b')};
  TMutator wide({Utf16(text)}, {}, false, 555);
  TMutator narrow({ToBytes("\xEF\xBB\xBF" + utf8), ToBytes(WideToAnsi(text))}, tokens, true, 556);
  TInputWatch watch("history");
  TTally tally;
  const int count = InputCount(150);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    const Bytes input = InputOf([&] { return n == 0 ? Utf16(text) : (n % 2 ? narrow : wide).Next(); });
    watch.Begin(input);
    ++tally.inputs;
    WriteHistoryFile(file, input);
    try {
      const TBox& box = kBoxes[size_t(n) % 3];
      auto form = std::make_unique<TForm>(nullptr);
      TsbHstcbo* first = Box(form.get(), box, file);
      first->HandleNeeded();
      first->LoadHistory();
      if (first->Items()->Count() > 0) ++tally.accepted;
      // The save puts the shown text first; what it wrote is the list then.
      first->SaveHistory();
      const auto loaded = ItemsOf(first);
      TsbHstcbo* second = Box(form.get(), box, file);
      second->LoadHistory();
      const auto back = ItemsOf(second);
      if (back != loaded) {
        size_t i = 0;
        while (i < loaded.size() && i < back.size() && loaded[i] == back[i]) ++i;
        auto show = [](const std::vector<std::wstring>& v, size_t i) {
          return i < v.size() ? WideToAnsi(v[i].substr(0, 60), CP_UTF8) + " (" + std::to_string(v[i].size()) + ")"
                              : std::string("none");
        };
        fail(input, "a save and load changed the entries: " + std::to_string(loaded.size()) + " loaded, " +
                        std::to_string(back.size()) + " read back; entry " + std::to_string(i) + " was " +
                        show(loaded, i) + ", is " + show(back, i));
      }
      // A text the user applies, as a filter does, then the close.
      second->SetText(L"nieuw filter");
      second->SaveHistory();
      form.reset();
    } catch (const Exception& e) {
      fail(input, std::string("raised ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  DeleteFileW(file.c_str());
  DeleteFileW((file + L".tmp").c_str());
  tally.Print("history", watch.SlowestMs());
  if (!Replay()) {
    EXPECT_GT(tally.accepted, 0);
  }
}

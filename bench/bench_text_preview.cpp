// Text preview: times how long texts of the preview's full size (its 128 KB)
// take from the file to the shown memo, laid out and painted, wrapped as
// the pane starts and not: Dutch lines in the code page, control
// characters of the code page throughout and among letters, Russian in
// UTF-16 without a mark, and shifted by a byte so that it reads in the code
// page (what an older reader made of the unshifted text: control
// characters, digits and punctuation among Latin-1 letters), Chinese in
// UTF-16, letters among digits or punctuation, a hex dump, Latin among
// Cyrillic, one line without a break; letters each with a combining mark
// in one line and in lines of 80, lines of tabs and a tab after every
// second letter, Tamil, Hindi, Myanmar and a word-by-word mix of eight
// scripts. Each figure is the best of three
// rounds (the slowest round over the best beside them); the goal is well within a second for every text (the program
// fails above a second on this machine, which is slower than a user's).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/PreviewPane.h"
#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "framework/ui/Forms.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

std::string Repeated(const std::string& unit, size_t size) {
  std::string text;
  while (text.size() < size) text += unit;
  text.resize(size);
  return text;
}

// Whole repeats of unit up to size bytes (no character cut).
std::string Whole(const std::string& unit, size_t size) {
  std::string text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

std::string Utf16LE(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

void WriteBenchFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

int main() {
  InitForms();
  Application->Initialize();
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const size_t size = size_t(PreviewMaxTextBytes);
  // Every byte below 0x20 but tab and the line ends, and a letter now and then.
  std::string controls;
  for (int c = 1; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\r') controls += char(c);
  const std::wstring russian =
      L"\u041c\u0435\u0442\u0440\u0438\u0447\u0435\u0441\u043a\u0430\u044f \u043a\u043d\u0438\u0433\u0430 "
      L"\u0446\u0435\u0440\u043a\u0432\u0438, 1898 \u0433\u043e\u0434. \u0420\u043e\u0434\u0438\u043b\u0441\u044f "
      L"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432\u0438\u0447 "
      L"\u0421\u043c\u0438\u0440\u043d\u043e\u0432.\r\n";
  const std::wstring chinese =
      L"\u65cf\u8c31\uff1a\u5f20\u6c0f\u5bb6\u65cf\u7b2c\u5341\u516b\u4ee3\uff0c\u5f20\u5fb7\u660e\uff0c"
      L"\u751f\u4e8e\u4e00\u4e5d\u96f6\u4e94\u5e74\u3002\r\n";
  const std::wstring tamil =
      L"\u0baa\u0bbf\u0bb1\u0baa\u0bcd\u0baa\u0bc1\u0b9a\u0bcd \u0b9a\u0bbe\u0ba9\u0bcd\u0bb1\u0bbf\u0ba4\u0bb4"
      L"\u0bcd: \u0bb0\u0bbe\u0bae\u0b9a\u0bbe\u0bae\u0bbf \u0bae\u0bc1\u0bb0\u0bc1\u0b95\u0ba9\u0bcd, "
      L"\u0ba4\u0ba8\u0bcd\u0ba4\u0bc8 \u0b95\u0ba8\u0bcd\u0ba4\u0b9a\u0bbe\u0bae\u0bbf, \u0bae\u0ba4\u0bc1"
      L"\u0bb0\u0bc8 1905.\r\n";
  const std::wstring hindi =
      L"\u091c\u0928\u094d\u092e \u092a\u094d\u0930\u092e\u093e\u0923 \u092a\u0924\u094d\u0930: \u0930\u093e"
      L"\u092e \u092a\u094d\u0930\u0938\u093e\u0926 \u0936\u0930\u094d\u092e\u093e, \u092a\u0941\u0924\u094d"
      L"\u0930 \u0936\u094d\u0930\u0940 \u092e\u094b\u0939\u0928 \u0932\u093e\u0932, \u0967\u096f\u0966\u096b"
      L"\u0964\r\n";
  const std::wstring myanmar =
      L"\u1019\u103d\u1031\u1038\u1005\u102c\u101b\u1004\u103a\u1038: \u1026\u1038\u1019\u1031\u102c\u1004"
      L"\u103a\u1019\u1031\u102c\u1004\u103a\u104a \u1016\u1001\u1004\u103a \u1026\u1038\u1018\u104a "
      L"\u101b\u1014\u103a\u1000\u102f\u1014\u103a \u1041\u1049\u1040\u1045\u104b\r\n";
  const std::wstring mixed =
      L"Jan \u0418\u0432\u0430\u043d \u0393\u03b5\u03ce\u03c1\u03b3\u03b9\u03bf\u03c2 \u05de\u05e9\u05d4 "
      L"\u0623\u062d\u0645\u062f \u0930\u093e\u092e \u0bae\u0bc1\u0bb0\u0bc1\u0b95\u0ba9\u0bcd "
      L"\u0e2a\u0e21\u0e0a\u0e32\u0e22 \u5f20\u4f1f 1905\r\n";
  std::wstring markedLine;
  for (int i = 0; i < 40; ++i) markedLine += L"e\u0308";
  markedLine += L"\r\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The Russian text read in the code page: the bytes of its UTF-16 with
  // the zero bytes of its blanks and line ends as NULs.
  const std::string russianBytes = Repeated(Utf16LE(russian), size);
  const Case cases[] = {
      {"nederlands", Repeated("Akte van geboorte: Jan Hendrik M\xFCller, zoon van Pieter, Zwolle 1898.\r\n", size)},
      {"stuurtekens", Repeated(controls, size)},
      {"stuurtekens-letters", Repeated(controls + "Akte\xE9", size)},
      {"russisch-utf16", russianBytes},
      {"russisch-als-codepagina", std::string(1, 'x') + russianBytes.substr(0, size - 1)},
      {"chinees-utf16", Repeated(Utf16LE(chinese), size)},
      {"stuurtekens-om-en-om", Repeated("A\x04k\x04t\x04e\x04 \x04v\x04a\x04n\x04 \x04J\x04a\x04n\x04s\x04e\x04n\x04 "
                                        "\x04t\x04e\x04 \x04Z\x04w\x04o\x04l\x04l\x04e\x04.\r\n",
                                        size)},
      {"hexdump", Repeated("00a0: 4a6f 6861 6e20 4865 6e64 7269 6b20 4d75  Johan Hendrik Mu\r\n", size)},
      {"leestekens-letters", Repeated("a:b@c;d<e=f>g?h@i[j]k^l_m`n{o|p}q~r!s#t$u%v&w'x(y)z*\r\n", size)},
      {"cijfers-letters",
       Repeated("a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p6q7r8s9t0u1v2w3x4y5z6a7b8c9d0e1f2g3h4i5j6\r\n", size)},
      {"latijn-cyrillisch", Repeated(Utf16LE(L"a\u044fb\u044ec\u044dd\u044ce\u044bf\u044ag\u0449h\u0448 "
                                             L"i\u0447j\u0446k\u0445l\u0444m\u0443n\u0442o\u0441p\u0440\r\n"),
                                     size)},
      {"een-regel", Repeated("woord \xE9\xE9n ", size)},
      // Letters each with a combining mark, in one line and in lines of 80.
      {"tekens-met-teken-een-regel", Whole(WideToUtf8(L"a\u0301"), size)},
      {"tekens-met-teken-regels", Whole(WideToUtf8(markedLine), size)},
      // Tabs: lines of nothing else, and one line with a tab after every
      // second letter.
      {"tabs-regels", Whole(std::string(100, '\t') + "\r\n", size)},
      {"tab-om-de-twee", Whole("ab\t", size)},
      // Scripts whose letters the edit control shapes: Tamil, Hindi,
      // Myanmar, and a word-by-word mix of eight scripts.
      {"tamil", Whole(WideToUtf8(tamil), size)},
      {"hindi", Whole(WideToUtf8(hindi), size)},
      {"myanmar", Whole(WideToUtf8(myanmar), size)},
      {"acht-schriften", Whole(WideToUtf8(mixed), size)},
  };
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 900, 700);
  auto* memo = new TPreviewMemo(form.get());
  memo->SetParent(form.get());
  memo->SetBounds(10, 10, 280, 500);
  // As the preview pane makes its memo.
  memo->SetReadOnly(true);
  memo->SetColor(clWhite);
  memo->Font()->SetName("Verdana");
  memo->SetScrollBars(ssVertical);
  form->Show();
  Application->ProcessMessages();
  std::printf("%-26s %12s %12s %14s\n", "text", "wrapped ms", "unwrapped ms", "rounds' spread");
  double worst = 0;
  for (const Case& c : cases) {
    const std::wstring path =
        std::wstring(dir) + L"kelnor_bench_" + std::wstring(c.name, c.name + strlen(c.name)) + L".txt";
    WriteBenchFile(path, c.bytes);
    double best[2] = {1e9, 1e9}, slowest[2] = {0, 0};
    for (int wrap = 1; wrap >= 0; --wrap) {
      memo->SetWordWrap(wrap != 0);
      memo->SetScrollBars(wrap ? ssVertical : ssBoth);
      for (int round = 0; round < 3; ++round) {
        memo->SetText(WideString());
        Application->ProcessMessages();
        const double t0 = Seconds();
        LoadPreviewText(WideToAnsi(path), memo);
        // Laid out and painted, as the user sees it.
        RedrawWindow(memo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Application->ProcessMessages();
        const double t = Seconds() - t0;
        best[wrap] = std::min(best[wrap], t);
        slowest[wrap] = std::max(slowest[wrap], t);
      }
    }
    worst = std::max({worst, best[0], best[1]});
    // The slowest round of each over its best (a wide spread: a busy machine).
    std::printf("%-26s %12.0f %12.0f %6.2f %6.2f\n", c.name, best[1] * 1000, best[0] * 1000, slowest[1] / best[1],
                slowest[0] / best[0]);
    DeleteFileW(path.c_str());
  }
  std::printf("slowest text: %.0f ms (goal: well within a second)\n", worst * 1000);
  return worst < 1.0 ? 0 : 1;
}

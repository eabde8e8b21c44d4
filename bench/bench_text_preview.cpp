// Text preview: for every text of each corpus given (bench/make_text_corpus.py
// writes the one the prices were fitted to: real texts in every script the
// fonts cover, exports of persons, long lines, and pathological texts beside
// them; bench/make_held_out_texts.py, written apart from it, the one they
// were not fitted to), the processor time the
// preview's own edit control takes to lay out and paint the whole text
// (the first 128 KB the preview reads), wrapped as the pane starts, and
// what the preview shows of it: the characters shown beside the whole
// text's, and the time from the file to the shown memo wrapped (processor
// time, and the wall clock's beside it, which a busy machine stretches)
// and unwrapped (wall clock).
// A whole text that takes longer than two seconds is timed on its growing
// beginnings (each twice the one before) up to the first that passes them.
// Goals: every text shows within a second of processor time (flagged
// "SLOW" above it), and no text laid out whole within half a second is cut
// (flagged "CUT <0.5 s"). Each time is the best of two rounds. Each corpus
// ends with its own summary; the goals hold for all of them.
//
//   bench_text_preview <corpus folder>...
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/PreviewPane.h"
#include "bench/BenchUtil.h"
#include "framework/ui/Forms.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

// The processor time of this thread so far, in seconds.
double ThreadSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto value = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7; };
  return value(kernel) + value(user);
}

struct TTimes {
  double processor = 1e9, wall = 1e9;
};

// Lays text out in the memo and paints it, as the user sees it; the best of
// two rounds.
TTimes TimeLayout(TCustomMemo* memo, const WideString& text) {
  TTimes best;
  for (int round = 0; round < 2; ++round) {
    memo->SetText(WideString());
    Application->ProcessMessages();
    const double c0 = ThreadSeconds(), w0 = Seconds();
    memo->SetText(text);
    RedrawWindow(memo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Application->ProcessMessages();
    best.processor = std::min(best.processor, ThreadSeconds() - c0);
    best.wall = std::min(best.wall, Seconds() - w0);
  }
  return best;
}

// What a corpus gave: its slowest shown text and its texts cut that the
// control laid out whole within half a second.
struct TCorpusResult {
  double slowest = 0;
  int overCut = 0;
};

// Times every text the corpus folder's "corpus.txt" lists and prints a
// line for each and the corpus's summary.
TCorpusResult BenchCorpus(TPreviewMemo* memo, const std::string& folder) {
  std::printf("corpus %s\n", folder.c_str());
  std::ifstream listing(folder + "/corpus.txt");
  std::string name, kind;
  std::printf("%-40s %-5s %8s %8s %12s %12s %10s %10s %9s\n", "text", "kind", "chars", "shown", "whole cpu ms",
              "shown cpu ms", "shown ms", "unwrap ms", "units/us");
  TCorpusResult result;
  while (listing >> name >> kind) {
    const AnsiString path = folder + "\\" + name + ".txt";
    bool cutBySize = false;
    const WideString whole = ReadPreviewText(path, PreviewMaxTextBytes, cutBySize);
    // The whole text, or its growing beginnings while they take less than
    // two seconds.
    TTimes wholeTimes;
    size_t timed = whole.size();
    for (size_t part = std::max<size_t>(whole.size() >> 6, 1);; part = std::min(whole.size(), part * 2)) {
      wholeTimes = TimeLayout(memo, whole.substr(0, part));
      timed = part;
      if (part == whole.size() || wholeTimes.processor > 2.0) break;
    }
    // What the preview shows, wrapped and not.
    double shownWall[2] = {1e9, 1e9}, shownProcessor = 1e9;
    size_t shown = 0;
    for (int wrap = 1; wrap >= 0; --wrap) {
      memo->SetWordWrap(wrap != 0);
      memo->SetScrollBars(wrap ? ssVertical : ssBoth);
      for (int round = 0; round < 2; ++round) {
        memo->SetText(WideString());
        Application->ProcessMessages();
        const double t0 = Seconds(), c0 = ThreadSeconds();
        LoadPreviewText(path, memo);
        RedrawWindow(memo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Application->ProcessMessages();
        shownWall[wrap] = std::min(shownWall[wrap], Seconds() - t0);
        if (wrap) shownProcessor = std::min(shownProcessor, ThreadSeconds() - c0);
      }
      if (wrap) shown = static_cast<size_t>(GetWindowTextLengthW(memo->Handle()));
    }
    memo->SetWordWrap(true);
    memo->SetScrollBars(ssVertical);
    result.slowest = std::max(result.slowest, shownProcessor);
    const bool wholeTimedWhole = timed == whole.size();
    char wholeMs[32];
    if (wholeTimedWhole)
      std::snprintf(wholeMs, sizeof wholeMs, "%.0f", wholeTimes.processor * 1000);
    else
      std::snprintf(wholeMs, sizeof wholeMs, ">%.0f@%zu", wholeTimes.processor * 1000, timed);
    // The model's units over the real time (the price of a microsecond).
    const double units = double(PreviewLayoutCost(whole.substr(0, timed))) / (wholeTimes.processor * 1e6 + 1);
    const bool overcut = shown < whole.size() && wholeTimedWhole && wholeTimes.processor <= 0.5;
    result.overCut += overcut;
    std::printf("%-40s %-5s %8zu %8zu %12s %12.0f %10.0f %10.0f %9.0f%s%s\n", name.c_str(), kind.substr(0, 5).c_str(),
                whole.size(), shown, wholeMs, shownProcessor * 1000, shownWall[1] * 1000, shownWall[0] * 1000, units,
                overcut ? "  CUT <0.5 s" : "", shownProcessor > 1.0 ? "  SLOW" : "");
    std::fflush(stdout);
  }
  std::printf(
      "%s: slowest text shown: %.0f ms of processor time (goal: within a second); texts cut that lay out "
      "within 0.5 s: %d (goal: 0)\n\n",
      folder.c_str(), result.slowest * 1000, result.overCut);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_text_preview <corpus folder>...\n");
    return 2;
  }
  InitForms();
  Application->Initialize();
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
  memo->SetWordWrap(true);
  form->Show();
  Application->ProcessMessages();

  TCorpusResult all;
  for (int i = 1; i < argc; ++i) {
    const TCorpusResult one = BenchCorpus(memo, argv[i]);
    all.slowest = std::max(all.slowest, one.slowest);
    all.overCut += one.overCut;
  }
  std::printf(
      "all corpora: slowest text shown: %.0f ms of processor time (goal: within a second); texts cut that "
      "lay out within 0.5 s: %d (goal: 0)\n",
      all.slowest * 1000, all.overCut);
  return all.slowest < 1.0 && all.overCut == 0 ? 0 : 1;
}

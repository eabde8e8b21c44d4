// Hostile skin files: each is loaded until it ends in its error, and the
// time it took is printed against loading a small good skin in the same
// run (both in every round, taking turns going first; the best round of
// each counts, and the spread of the single rounds' ratios is printed).
// Every file must end within a second (its best round: a busy machine may
// stretch any single one), however large the counts it claims or the size
// it inflates to.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "framework/base/Exception.h"
#include "framework/ui/Forms.h"
#include "skin/data/SkinData.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

std::string Deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// zlib data that inflates to n zero bytes.
std::string DeflatedZeros(int64_t n) {
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> zeros(1 << 20, 0);
  std::string out;
  uint8_t buf[1 << 16];
  for (int64_t left = n;;) {
    const uInt take = static_cast<uInt>(std::min<int64_t>(left, int64_t(zeros.size())));
    z.next_in = zeros.data();
    z.avail_in = take;
    left -= take;
    int rc;
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      rc = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END || left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Seconds from the start of the load to its end (by error or not).
double Load(TskSkinData& data, const std::string& compressed, std::string& outcome) {
  TskCompressedStoredSkin store(nullptr);
  TMemoryStream m;
  m.WriteString(compressed);
  store.ReadCompressedData(&m);
  const double t0 = Seconds();
  try {
    data.LoadPackedSkin(&store);
    outcome = "loaded";
  } catch (const Exception& e) {
    outcome = e.ClassName() + std::string(": ") + e.Message().substr(0, 48);
  }
  return Seconds() - t0;
}

}  // namespace

int main() {
  InitForms();
  Application->Initialize();
  const std::string f1("\1", 1);
  const std::string head = Int32(3) + f1 + f1 + f1 + Int32(0);
  std::string good = "[VERSION]\r\nskinname=Goed\r\n[SKINCONTROLS]\r\ncount=200\r\n";
  for (int i = 0; i < 200; ++i) good += std::to_string(i) + "=c" + std::to_string(i) + ":combobox\r\n";
  std::string bigText;
  while (bigText.size() <= size_t(kMaxSkinDescriptionBytes)) bigText += "; filler line of a description\r\n";
  const struct {
    const char* what;
    std::string compressed;
  } cases[] = {
      {"objects count 2^31-1", Deflate(head + "[SKINOBJECTS]\r\ncount=2147483647\r\n")},
      {"controls count 2^31-1", Deflate(head + "[SKINCONTROLS]\r\ncount=2147483647\r\n")},
      {"areas count 10^7", Deflate(head + "[SKINAREAS]\r\ncount=10000000\r\n")},
      {"picture names 2^31-1", Deflate(head + "[PICTURES]\r\nactivepicturescount=2147483647\r\n")},
      {"line count 2^31-1",
       Deflate(head + "[SKINCONTROLS]\r\ncount=1\r\n0=b:bitlabel\r\n[b]\r\nsymbolslinecount=2147483647\r\n")},
      {"description too long", Deflate(head + bigText)},
      {"truncated picture count", Deflate(Int32(3) + f1 + f1 + f1 + "\1\0")},
      {"inflates past its bound", DeflatedZeros(kMaxPackedSkinBytes + (1 << 20))},
  };
  TskSkinData data(nullptr);
  const std::string goodSkin = Deflate(head + good);
  std::string outcome, goodOutcome;
  std::printf("%-26s %10s %10s %8s %11s %6s  %s\n", "hostile file", "ms", "good ms", "x good", "spread", "rounds",
              "ended in");
  int slow = 0;
  for (const auto& c : cases) {
    auto timeHostile = [&] { return Load(data, c.compressed, outcome); };
    auto timeGood = [&] { return Load(data, goodSkin, goodOutcome); };
    const bench::PairedTimes p = bench::PairedRounds(timeHostile, timeGood, 5, 15);
    std::printf("%-26s %10.1f %10.1f %8.1f %5.1f-%-5.1f %6d  %s\n", c.what, p.subject * 1000, p.reference * 1000,
                p.Ratio(), p.lowest, p.highest, p.rounds, outcome.c_str());
    if (p.subject > 1.0 || outcome == "loaded") ++slow;
    if (goodOutcome != "loaded") std::printf("the good skin did not load: %s\n", goodOutcome.c_str());
  }
  std::printf(slow ? "%d file(s) took over a second or loaded\n" : "every file ended in its error within a second\n",
              slow);
  return slow ? 1 : 0;
}

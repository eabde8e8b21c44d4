// The window's longest wait while damaged backups are read: three crafted
// backups (a hundred thousand files whose directory is lost, 30 MB of false
// streamed headers, a hundred false deflated headers over a 16 MB tail) are
// listed and their first files restored, as the backup page does, with the
// engine's pump timed by the machine's clock. The suite checks that the
// engine lets the window answer whenever 50 ms have passed on the clock it
// is given; this says how long a user really waits. Goal: a quarter of a
// second for every backup, listing and restore. Several rounds; the best,
// the median and the worst round are printed.
//   bench_recovery [ROUNDS]
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "zip/UnZipKit.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A local header (flags 8: written to a stream, no CRC or sizes).
void LocalHeader(Bytes& z, const std::string& name, uint16_t flags, uint16_t method, uint32_t crc, uint32_t size) {
  Put32(z, 0x04034B50);
  Put16(z, 20), Put16(z, flags), Put16(z, method);
  Put32(z, (40u << 25) | (6u << 21) | (15u << 16));
  Put32(z, crc), Put32(z, size), Put32(z, size);
  Put16(z, static_cast<uint16_t>(name.size())), Put16(z, 0);
  z.insert(z.end(), name.begin(), name.end());
}

// n small stored files; their directory records have all lost their
// signatures, the end record whole.
Bytes ManySmallFilesDirectoryLost(int n) {
  Bytes z, dir;
  for (int i = 0; i < n; ++i) {
    const std::string name = "map/f" + std::to_string(i) + ".txt", text = "inhoud " + std::to_string(i);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                     static_cast<uInt>(text.size())));
    const uint32_t at = static_cast<uint32_t>(z.size());
    LocalHeader(z, name, 0, 0, crc, static_cast<uint32_t>(text.size()));
    z.insert(z.end(), text.begin(), text.end());
    Put32(dir, 0x02014B58);  // the signature damaged
    Put16(dir, 0x0B14), Put16(dir, 20), Put16(dir, 0), Put16(dir, 0);
    Put32(dir, (40u << 25) | (6u << 21) | (15u << 16));
    Put32(dir, crc), Put32(dir, static_cast<uint32_t>(text.size())), Put32(dir, static_cast<uint32_t>(text.size()));
    Put16(dir, static_cast<uint16_t>(name.size())), Put16(dir, 0), Put16(dir, 0), Put16(dir, 0), Put16(dir, 0);
    Put32(dir, 0x20), Put32(dir, at);
    dir.insert(dir.end(), name.begin(), name.end());
  }
  const uint32_t dirAt = static_cast<uint32_t>(z.size());
  z.insert(z.end(), dir.begin(), dir.end());
  Put32(z, 0x06054B50);
  Put16(z, 0), Put16(z, 0), Put16(z, static_cast<uint16_t>(std::min(n, 0xFFFF))),
      Put16(z, static_cast<uint16_t>(std::min(n, 0xFFFF)));
  Put32(z, static_cast<uint32_t>(dir.size())), Put32(z, dirAt), Put16(z, 0);
  return z;
}

Bytes RawDeflateOf(const Bytes& in) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// One whole stored entry "a.txt" holding "a", its local header and data.
Bytes FirstEntry() {
  Bytes z;
  LocalHeader(z, "a.txt", 0, 0, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("a"), 1)), 1);
  z.push_back('a');
  return z;
}

Bytes FalseStreamedHeaders() {
  Bytes z = FirstEntry();
  for (int i = 0; z.size() < (30u << 20); ++i) {
    LocalHeader(z, "v" + std::to_string(i), 8, 0, 0, 0);
    for (int k = 0; k < 40; ++k) z.push_back(static_cast<uint8_t>(i * 7 + k));
  }
  return z;
}

Bytes FalseDeflatedHeaders() {
  Bytes z = FirstEntry();
  for (int i = 0; i < 100; ++i) {
    Bytes h;
    LocalHeader(h, "d" + std::to_string(i), 8, 8, 0, 0);
    if (i > 0) {
      // A stored block (not the last) holding this header.
      z.push_back(0);
      z.push_back(static_cast<uint8_t>(h.size())), z.push_back(0);
      z.push_back(static_cast<uint8_t>(~h.size())), z.push_back(0xFF);
    }
    z.insert(z.end(), h.begin(), h.end());
  }
  const Bytes tail = RawDeflateOf(Bytes(16 << 20, 0));
  z.insert(z.end(), tail.begin(), tail.end());
  return z;
}

void WriteBytes(const AnsiString& path, const Bytes& b) {
  TFileStream f(path, fmCreate);
  f.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

void RemoveBenchTree(const AnsiString& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const AnsiString name = fd.cFileName;
      if (name == "." || name == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveBenchTree(dir + "\\" + name);
      else
        DeleteFileA((dir + "\\" + name).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// The longest time between two turns of the pump while `work` ran, by the
// machine's clock, from the start and to the end included.
double LongestWait(TUnZipKit& kit, const std::function<void()>& work) {
  double last = Seconds(), longest = 0;
  auto turn = [&] {
    const double now = Seconds();
    longest = std::max(longest, now - last);
    last = now;
  };
  kit.SetDoProcessMessages(false);
  kit.PumpHook = turn;
  work();
  turn();
  kit.PumpHook = nullptr;
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const AnsiString dir = AnsiString(tmp) + "kelnor_bench_recovery_" + IntToStr(static_cast<int>(GetCurrentProcessId()));
  ForceDirectories(dir);
  const struct {
    const char* name;
    Bytes bytes;
    int restore;  // the first entries restored
  } cases[] = {{"honderdduizend.zip", ManySmallFilesDirectoryLost(100000), 3},
               {"vals_gestreamd.zip", FalseStreamedHeaders(), 1},
               {"vals_inflate.zip", FalseDeflatedHeaders(), 1}};
  int status = 0;
  std::printf("the window's longest wait while a damaged backup is read (goal: at most 0.250 s); %d rounds\n", rounds);
  for (const auto& c : cases) {
    const AnsiString path = dir + "\\" + c.name;
    WriteBytes(path, c.bytes);
    std::vector<double> listing, restoring;
    for (int r = 0; r < rounds; ++r) {
      TUnZipKit list;
      list.SetZipName(path);
      list.SetIncompleteZipMode(izAssumeBad);
      listing.push_back(LongestWait(list, [&] { list.ReadDirectory(); }));
      TUnZipKit restore;
      restore.SetZipName(path);
      restore.SetIncompleteZipMode(izAssumeBad);
      restore.SetDestDir(dir + "\\doel_" + IntToStr(r));
      restore.SetRecreateDirs(true);
      restore.SetOverwriteMode(Always);
      for (int i = 0; i < c.restore && i < list.EntryCount(); ++i)
        restore.FilesList()->Add(WildcardLiteral(list.GetEntryPath(i) + list.GetEntryName(i)));
      restoring.push_back(LongestWait(restore, [&] { restore.ExtractFiles(); }));
    }
    for (const auto& [what, waits] : {std::pair<const char*, std::vector<double>*>{"listed", &listing},
                                      {"restored", &restoring}}) {
      std::vector<double> w = *waits;
      std::sort(w.begin(), w.end());
      const double median = w[w.size() / 2];
      std::printf("%-20s %-8s longest wait: best %.3f s, median %.3f s, worst %.3f s%s\n", c.name, what, w.front(),
                  median, w.back(), median > 0.25 ? "  ABOVE THE GOAL" : "");
      if (median > 0.25) status = 1;
    }
  }
  RemoveBenchTree(dir);
  return status;
}

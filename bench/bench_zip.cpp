// Zip writing: packs a folder of mixed files at level 6 with the engine and
// compares time and size with the Linux zip -r -6 on the same folder, which
// scripts/bench times just before and passes in.
//   bench_zip FOLDER OUTFOLDER ZIP_SECONDS ZIP_ARCHIVE [ROUNDS] [ROUND]
// The engine writes OUTFOLDER/engine.zip (anew each round, its temporary
// file beside it, as zip does); the script tests it with unzip afterwards.
// Each round packs the folder twice: as the engine does by default, with
// one worker per processor, and file after file on one thread (the archive
// must be the same, byte for byte). The two take turns going first; ROUND,
// the number of scripts/bench's round when it runs one round a call, keeps
// the turns going from call to call.
// To show where the time goes it also times a plain loop in this process
// (in the first round only: it says the same every time): every file found
// with FindFirstFile, read with ReadFile, deflated by zlib at level 6 and
// written to one file (OUTFOLDER/plain.bin, no headers).
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "zip/ZipKit.h"

using namespace kelnor;
using kelnor::bench::Seconds;
using kelnor::bench::WindowsPath;

namespace {

struct PlainTimes {
  double total = 0, deflate = 0;
  long long bytes = 0, packed = 0;
};

void ListFiles(const std::string& dir, std::vector<std::string>& files) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string n = fd.cFileName;
    if (n == "." || n == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListFiles(dir + "\\" + n, files);
    else
      files.push_back(dir + "\\" + n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

PlainTimes PlainZip(const std::string& folder, const std::string& target) {
  PlainTimes t;
  const double t0 = Seconds();
  std::vector<std::string> files;
  ListFiles(folder, files);
  HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<uint8_t> in(1 << 16), packed(1 << 16);
  for (const std::string& f : files) {
    HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uLong crc = crc32(0, nullptr, 0);
    int flush = Z_NO_FLUSH;
    do {
      DWORD got = 0;
      if (!ReadFile(h, in.data(), DWORD(in.size()), &got, nullptr)) got = 0;
      t.bytes += got;
      double d0 = Seconds();
      crc = crc32(crc, in.data(), got);
      flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = in.data();
      z.avail_in = got;
      int r;
      do {
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        r = deflate(&z, flush);
        const DWORD n = DWORD(packed.size() - z.avail_out);
        t.deflate += Seconds() - d0;
        DWORD put = 0;
        if (n) WriteFile(out, packed.data(), n, &put, nullptr);
        d0 = Seconds();
        t.packed += n;
      } while (z.avail_out == 0 && r != Z_STREAM_END);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    CloseHandle(h);
    (void)crc;
  }
  CloseHandle(out);
  t.total = Seconds() - t0;
  return t;
}

// One engine run packing the folder into archive; its time, or a negative
// value when it failed.
// Processor time the process has used so far, in seconds.
double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto s = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
  return s(kernel) + s(user);
}

double EngineZip(const std::string& folder, const std::string& out, const std::string& archive, int& stored,
                 int& problems, long long& inputBytes, double& cpu) {
  DeleteFileA(archive.c_str());
  try {
    const double c0 = ProcessorSeconds();
    double t0 = Seconds();
    auto measured = [&] { cpu = ProcessorSeconds() - c0; };
    TZipKit kit;
    kit.SetDoProcessMessages(false);
    bench::ReportKitProblems(kit, problems);
    inputBytes = 0;
    kit.OnEndZip = [&](TObject*, const AnsiString&, int64_t unpacked, int64_t, int64_t) { inputBytes += unpacked; };
    kit.SetZipName(archive);
    kit.SetTempPath(out + "\\");
    kit.SetRootDir(folder + "\\");
    kit.SetRelativePaths(true);  // names relative to the folder, recursing, as zip -r . does
    kit.SetAddDirEntriesOnRecurse(true);
    kit.SetPackLevel(6);
    kit.FilesList()->Add("*.*");
    stored = kit.ZipFiles();
    const double t = Seconds() - t0;
    measured();
    return t;
  } catch (const Exception& e) {
    std::printf("zipping failed: %s\n", e.Message().c_str());
    return -1;
  }
}

bool SameBytes(const std::string& a, const std::string& b) {
  const long long size = bench::FileSize(a);
  if (size < 0 || size != bench::FileSize(b)) return false;
  HANDLE ha = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE hb = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<char> x(1 << 20), y(1 << 20);
  bool same = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE;
  while (same) {
    DWORD gx = 0, gy = 0;
    ReadFile(ha, x.data(), DWORD(x.size()), &gx, nullptr);
    ReadFile(hb, y.data(), DWORD(y.size()), &gy, nullptr);
    if (gx != gy || std::memcmp(x.data(), y.data(), gx) != 0) same = false;
    if (gx == 0) break;
  }
  CloseHandle(ha);
  CloseHandle(hb);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_zip FOLDER OUTFOLDER ZIP_SECONDS ZIP_ARCHIVE [ROUNDS] [ROUND]\n");
    return 2;
  }
  const std::string folder = WindowsPath(argv[1]);
  const std::string out = WindowsPath(argv[2]);
  const double zipSeconds = std::atof(argv[3]);
  const std::string reference = WindowsPath(argv[4]);
  const int rounds = bench::RoundsArg(argc, argv, 5);
  const int firstRound = argc > 6 ? std::max(1, std::atoi(argv[6])) : 1;
  const std::string archive = out + "\\engine.zip";
  const std::string oneThreadArchive = out + "\\engine_one_thread.zip";
  ForceDirectories(out);
  const int threads = ZipPackThreads();

  // The run as it packs by default (one worker per processor) and the run
  // packing one file after another, alternating, best of each.
  double best = 1e9, bestOne = 1e9;
  int stored = 0, storedOne = 0, problems = 0;
  long long inputBytes = 0, inputOne = 0;
  for (int r = 1; r <= rounds; ++r) {
    // The two take turns going first.
    double cpu = 0, cpuOne = 0, t = 0, t1 = 0;
    auto many = [&] {
      SetZipPackThreads(0);
      t = EngineZip(folder, out, archive, stored, problems, inputBytes, cpu);
    };
    auto one = [&] {
      SetZipPackThreads(1);
      t1 = EngineZip(folder, out, oneThreadArchive, storedOne, problems, inputOne, cpuOne);
    };
    if ((firstRound + r) % 2 == 0) {
      many();
      one();
    } else {
      one();
      many();
    }
    SetZipPackThreads(0);
    if (t < 0 || t1 < 0) return 1;
    best = std::min(best, t);
    bestOne = std::min(bestOne, t1);
    std::printf("round %d: %.2f s on %d threads (processor time %.2f s), %.2f s on one (processor time %.2f s)\n", r,
                t, threads, cpu, t1, cpuOne);
  }
  const bool same = SameBytes(archive, oneThreadArchive);
  DeleteFileA(oneThreadArchive.c_str());
  const PlainTimes plain = firstRound == 1 ? PlainZip(folder, out + "\\plain.bin") : PlainTimes{};
  const double mb = static_cast<double>(inputBytes) / 1048576.0;
  const long long engineSize = bench::FileSize(archive), zipSize = bench::FileSize(reference);
  std::printf("folder %s: %.1f MB, %d entries stored%s\n", argv[1], mb, stored,
              problems ? " (with problems, see above)" : "");
  std::printf("processors the process may use: %d\n", threads);
  std::printf("zip -r -6:          %.2f s  %.0f MB/s  %lld bytes\n", zipSeconds, mb / zipSeconds, zipSize);
  std::printf("engine, %2d threads: %.2f s  %.0f MB/s  %lld bytes (best of %d)\n", threads, best, mb / best,
              engineSize, rounds);
  std::printf("engine, one thread: %.2f s  %.0f MB/s (best of %d)\n", bestOne, mb / bestOne, rounds);
  std::printf("archives of both: %s\n", same ? "identical, byte for byte" : "DIFFERENT");
  if (plain.total > 0) {
    std::printf("plain loop (FindFirstFile, ReadFile, zlib deflate 6, WriteFile): %.2f s, %lld bytes packed;\n"
                "  of which CRC and deflate %.2f s\n",
                plain.total, plain.packed, plain.deflate);
    std::printf("ratio one thread / plain loop: %.2f; plain loop / zip: %.2f\n", bestOne / plain.total,
                plain.total / zipSeconds);
  }
  std::printf("ratio %d threads / one thread: %.2f (goal: at most 0.2 on 8 processors)\n", threads, best / bestOne);
  std::printf("ratio engine / zip: time %.2f (goal: at most 0.25 on 8 processors), size %.4f (goal: within 1%%)\n",
              best / zipSeconds, static_cast<double>(engineSize) / static_cast<double>(zipSize));
  return problems || !same || stored != storedOne ? 1 : 0;
}

// Zip extraction: extracts an archive of mixed files with the engine and
// compares the time with the Linux unzip on the same archive, which
// scripts/bench times just before and passes in.
//   bench_unzip ARCHIVE OUTFOLDER UNZIP_SECONDS [ROUNDS]
// Each round extracts into a fresh folder OUTFOLDER/engine_N; the script
// compares each with unzip's result and removes them.
// To show where the time goes it also times a plain loop in this process:
// every entry inflated by zlib in memory and written with CreateFile and
// WriteFile (OUTFOLDER/plain), which is about what any extractor pays
// under Wine.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "zip/UnZipKit.h"

using namespace kelnor;
using kelnor::bench::Seconds;
using kelnor::bench::WindowsPath;

namespace {

struct PlainTimes {
  double total = 0, inflate = 0;
  bool ok = true;
  void Fail(const std::string& what, const std::string& name) {
    if (ok) std::printf("plain loop: %s failed for %s\n", what.c_str(), name.c_str());
    ok = false;
  }
};

// Inflates every entry of the archive (read whole into memory first, not
// timed) and writes it below dest with plain Win32 calls.
PlainTimes PlainExtract(const std::string& archive, const std::string& dest) {
  PlainTimes t;
  TUnZipKit kit;
  kit.SetDoProcessMessages(false);
  kit.SetZipName(archive);
  kit.ReadDirectory();
  std::vector<uint8_t> zip(static_cast<size_t>(bench::FileSize(archive)));
  HANDLE in = CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD got = 0;
  for (size_t at = 0; at < zip.size(); at += got)
    if (!ReadFile(in, zip.data() + at, DWORD(std::min<size_t>(zip.size() - at, 1 << 24)), &got, nullptr) || !got)
      break;
  CloseHandle(in);

  std::set<std::string> made;
  auto makeDirs = [&](const std::string& path) {
    for (size_t p = dest.size(); (p = path.find('\\', p)) != std::string::npos; ++p) {
      std::string d = path.substr(0, p);
      if (made.insert(d).second) CreateDirectoryA(d.c_str(), nullptr);
    }
  };
  std::vector<uint8_t> buf;
  const double t0 = Seconds();
  makeDirs(dest + "\\");
  for (int i = 0; i < kit.EntryCount(); ++i) {
    const TZipHeaderInfo* h = kit.GetEntry(i);
    const std::string path = dest + "\\" + kit.GetEntryPath(i) + kit.GetEntryName(i);
    makeDirs(path);
    if (kit.GetEntryName(i).empty()) continue;
    const uint8_t* local = zip.data() + h->GetLocalHeaderOffset();
    const uint8_t* data = local + 30 + (local[26] | local[27] << 8) + (local[28] | local[29] << 8);
    buf.resize(static_cast<size_t>(h->GetUncompressedSize()));
    const double i0 = Seconds();
    if (h->CompressionMethod == 8) {
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = const_cast<uint8_t*>(data);
      z.avail_in = static_cast<uInt>(h->GetCompressedSize());
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) t.Fail("inflate", path);
      inflateEnd(&z);
    } else {
      std::copy(data, data + buf.size(), buf.begin());
    }
    if (uint32_t(crc32(0, buf.data(), uInt(buf.size()))) != h->Crc32) t.Fail("CRC check", path);
    t.inflate += Seconds() - i0;
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    if (out == INVALID_HANDLE_VALUE || (!buf.empty() && !WriteFile(out, buf.data(), DWORD(buf.size()), &put, nullptr)))
      t.Fail("writing", path);
    CloseHandle(out);
  }
  t.total = Seconds() - t0;
  return t;
}

// Processor time the process has used so far, in seconds: beside the
// elapsed time it shows how long the run waited (for the platform layer's
// server, which makes, opens and closes every file).
double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto s = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
  return s(kernel) + s(user);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_unzip ARCHIVE OUTFOLDER UNZIP_SECONDS [ROUNDS]\n");
    return 2;
  }
  const std::string archive = WindowsPath(argv[1]);
  const std::string out = WindowsPath(argv[2]);
  const double unzipSeconds = std::atof(argv[3]);
  const int rounds = bench::RoundsArg(argc, argv, 4);

  double best = 1e9;
  int entries = 0, extracted = 0, problems = 0;
  long long bytes = 0;
  for (int r = 1; r <= rounds; ++r) {
    const std::string dest = out + "\\engine_" + std::to_string(r);
    ForceDirectories(dest);
    try {
      const double c0 = ProcessorSeconds();
      double t0 = Seconds();
      TUnZipKit kit;
      kit.SetDoProcessMessages(false);
      bench::ReportKitProblems(kit, problems);
      kit.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int index) {
        std::printf("bad CRC in entry %d\n", index);
        ++problems;
      };
      kit.SetZipName(archive);
      kit.SetDestDir(dest);
      kit.SetRecreateDirs(true);
      kit.SetDoAll(true);
      kit.SetOverwriteMode(Always);
      extracted = kit.ExtractFiles();
      double t = Seconds() - t0;
      const double cpu = ProcessorSeconds() - c0;
      best = std::min(best, t);
      entries = kit.EntryCount();
      bytes = 0;
      for (int i = 0; i < entries; ++i) bytes += kit.GetEntryUnpackedSize(i);
      std::printf("round %d: %.2f s (processor time %.2f s)\n", r, t, cpu);
    } catch (const Exception& e) {
      std::printf("extraction failed: %s\n", e.Message().c_str());
      return 1;
    }
  }
  PlainTimes plain;
  try {
    plain = PlainExtract(archive, out + "\\plain");
  } catch (const Exception& e) {
    std::printf("plain loop failed: %s\n", e.Message().c_str());
    plain.ok = false;
  }
  const double mb = static_cast<double>(bytes) / 1048576.0;
  std::printf("archive %s: %d entries, %lld bytes compressed, %.1f MB unpacked\n", argv[1], entries,
              bench::FileSize(archive), mb);
  std::printf("entries extracted: %d%s\n", extracted, problems ? " (with problems, see above)" : "");
  std::printf("unzip:  %.2f s  %.0f MB/s\n", unzipSeconds, mb / unzipSeconds);
  std::printf("engine: %.2f s  %.0f MB/s (best of %d)\n", best, mb / best, rounds);
  std::printf("plain loop (zlib inflate + CreateFile/WriteFile): %.2f s, of which inflate and CRC %.2f s%s\n",
              plain.total, plain.inflate, plain.ok ? "" : " (FAILED)");
  std::printf("ratio engine / plain loop: %.2f; plain loop / unzip: %.2f\n", best / plain.total,
              plain.total / unzipSeconds);
  std::printf("ratio engine / unzip: %.2f (goal: at most 0.9)\n", best / unzipSeconds);
  return problems || !plain.ok ? 1 : 0;
}

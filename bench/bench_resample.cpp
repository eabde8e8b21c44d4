// Resamplers: scales a photo-like 4000 x 3000 picture to 800 x 600 with
// each resampler (the kernel resampler with each kernel) and reports
// megapixels per second, against a plain reference loop doing the same
// kind of work in the same run:
//   nearest        a plain loop picking the source pixel of each target pixel
//   draft          a plain loop averaging each block of source pixels
//   linear, kernel a plain separable filter in floating point, with the
//                  same kernel and the same tap ranges
//   bench_resample [SRC_W SRC_H DST_W DST_H]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "bench/BenchUtil.h"
#include "framework/base/Startup.h"
#include "imaging/Bitmap32.h"
#include "imaging/ImagingUnits.h"
#include "imaging/Resamplers.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

const int kRounds = 5;

// Smooth gradients, a few hard edges and a little noise, as photographs have.
void MakePicture(TBitmap32& b, int w, int h) {
  b.SetDimensions(w, h);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    const int g = int(128 + 90 * std::cos(y * 0.004));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int((seed >> 16) & 15) - 8;
      const int edge = ((x / 250 + y / 250) & 1) ? 40 : 0;
      const int r = std::clamp(int(128 + 100 * std::sin(x * 0.003 + y * 0.002)) + noise, 0, 255);
      const int gg = std::clamp(g + edge + noise, 0, 255);
      const int bl = std::clamp((x + y) * 255 / (w + h) - edge + noise, 0, 255);
      row[x] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(gg) << 8) | uint32_t(bl);
    }
  }
}

int Channel(TColor32 c, int i) { return int((c >> (8 * i)) & 0xFF); }

// ---- Reference loops -------------------------------------------------------------------

void ReferenceNearest(const TBitmap32& src, TBitmap32& dst) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  std::vector<int> cols(dw);
  for (int x = 0; x < dw; ++x) cols[x] = int(int64_t(x) * sw / dw);
  for (int y = 0; y < dh; ++y) {
    const TColor32* s = src.ScanLine(int(int64_t(y) * sh / dh));
    TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < dw; ++x) d[x] = s[cols[x]];
  }
}

void ReferenceBoxAverage(const TBitmap32& src, TBitmap32& dst) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  for (int y = 0; y < dh; ++y) {
    const int y0 = int(int64_t(y) * sh / dh), y1 = std::max(y0 + 1, int(int64_t(y + 1) * sh / dh));
    TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < dw; ++x) {
      const int x0 = int(int64_t(x) * sw / dw), x1 = std::max(x0 + 1, int(int64_t(x + 1) * sw / dw));
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int yy = y0; yy < y1; ++yy) {
        const TColor32* s = src.ScanLine(yy);
        for (int xx = x0; xx < x1; ++xx)
          for (int c = 0; c < 4; ++c) sum[c] += Channel(s[xx], c);
      }
      const uint32_t n = uint32_t((x1 - x0) * (y1 - y0));
      TColor32 p = 0;
      for (int c = 0; c < 4; ++c) p |= ((sum[c] + n / 2) / n) << (8 * c);
      d[x] = p;
    }
  }
}

struct Taps {
  int first = 0;
  std::vector<float> w;
};

// Tap ranges of one axis for a reduction or enlargement by dst / src.
std::vector<Taps> AxisTaps(TCustomKernel& k, int src, int dst) {
  const double scale = double(dst) / src;
  const double width = k.GetWidth();
  const double reach = scale < 1 ? width / scale : width;
  const double kscale = scale < 1 ? scale : 1.0;
  std::vector<Taps> out(dst);
  for (int i = 0; i < dst; ++i) {
    const double c = (i + 0.5) / scale - 0.5;
    const int lo = int(std::floor(c - reach)), hi = int(std::ceil(c + reach));
    Taps& t = out[i];
    t.first = std::clamp(lo, 0, src - 1);
    const int last = std::clamp(hi, 0, src - 1);
    t.w.assign(size_t(last - t.first + 1), 0.0f);
    double sum = 0;
    for (int tap = lo; tap <= hi; ++tap) {
      const double v = kscale * k.Filter(float((c - tap) * kscale));
      t.w[size_t(std::clamp(tap, 0, src - 1) - t.first)] += float(v);
      sum += v;
    }
    if (sum != 0)
      for (float& v : t.w) v = float(v / sum);
  }
  return out;
}

void ReferenceSeparable(TCustomKernel& k, const TBitmap32& src, TBitmap32& dst) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  const std::vector<Taps> cols = AxisTaps(k, sw, dw), rows = AxisTaps(k, sh, dh);
  std::vector<float> line(size_t(sw) * 4);
  for (int y = 0; y < dh; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const Taps& r = rows[y];
    for (size_t j = 0; j < r.w.size(); ++j) {
      const float w = r.w[j];
      const TColor32* s = src.ScanLine(r.first + int(j));
      for (int x = 0; x < sw; ++x)
        for (int c = 0; c < 4; ++c) line[size_t(x) * 4 + c] += w * float(Channel(s[x], c));
    }
    TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < dw; ++x) {
      const Taps& t = cols[x];
      float acc[4] = {0, 0, 0, 0};
      for (size_t j = 0; j < t.w.size(); ++j)
        for (int c = 0; c < 4; ++c) acc[c] += t.w[j] * line[(size_t(t.first) + j) * 4 + c];
      TColor32 p = 0;
      for (int c = 0; c < 4; ++c) p |= uint32_t(std::clamp(int(std::lround(acc[c])), 0, 255)) << (8 * c);
      d[x] = p;
    }
  }
}

// ---- Timing ------------------------------------------------------------------------------

// The best times of the resampler and of its reference, both in every
// round and taking turns going first (a busy machine then weighs on both
// alike), at least kRounds rounds and until each has had a tenth of a
// second: a figure of a millisecond needs many runs before its best stands.
template <class F, class G>
bench::PairedTimes BestOfBoth(F&& f, G&& g) {
  auto timed = [](auto& step) {
    const double t0 = Seconds();
    step();
    return Seconds() - t0;
  };
  return bench::PairedRounds([&] { return timed(f); }, [&] { return timed(g); }, kRounds, 1000, 0.1);
}

// Mean absolute difference per colour channel between two same-size bitmaps:
// a check that each resampler draws the picture at all. The resamplers
// truncate their weighted sums where the reference rounds, so about 0.5 is
// what a sound one shows; nearest matches exactly.
double MeanDiff(const TBitmap32& a, const TBitmap32& b) {
  double sum = 0;
  const int n = a.Width() * a.Height();
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) sum += std::abs(Channel(a.Bits()[i], c) - Channel(b.Bits()[i], c));
  return sum / (3.0 * n);
}

}  // namespace

int main(int argc, char** argv) {
  const int sw = argc > 1 ? std::atoi(argv[1]) : 4000;
  const int sh = argc > 2 ? std::atoi(argv[2]) : 3000;
  const int dw = argc > 3 ? std::atoi(argv[3]) : 800;
  const int dh = argc > 4 ? std::atoi(argv[4]) : 600;
  RegisterImagingUnits();
  StartUnits();

  TBitmap32 src, dst, ref;
  MakePicture(src, sw, sh);
  dst.SetDimensions(dw, dh);
  ref.SetDimensions(dw, dh);
  const TRect target{0, 0, dw, dh};
  const double srcMp = double(sw) * sh / 1e6, dstMp = double(dw) * dh / 1e6;

  std::printf("%d x %d -> %d x %d, best of %d or more; MP/s counts source megapixels (target MP/s = source / %.0f)\n", sw,
              sh, dw, dh, kRounds, srcMp / dstMp);
  std::printf("%-34s %9s %8s %9s %8s %8s %11s %6s\n", "resampler", "ms", "MP/s", "ref ms", "ref MP/s", "ratio",
              "spread", "rounds");
  auto report = [&](const char* name, const bench::PairedTimes& p) {
    const double t = p.subject, tr = p.reference;
    std::printf("%-34s %9.1f %8.0f %9.1f %8.0f %8.2f %5.2f-%-5.2f %6d   (mean channel difference %.2f)\n", name,
                t * 1000, srcMp / t, tr * 1000, srcMp / tr, p.Ratio(), p.lowest, p.highest, p.rounds,
                MeanDiff(dst, ref));
  };

  src.SetResamplerClassName("TNearestResampler");
  report("TNearestResampler", BestOfBoth([&] { src.DrawTo(&dst, target); }, [&] { ReferenceNearest(src, ref); }));

  src.SetResamplerClassName("TDraftResampler");
  report("TDraftResampler", BestOfBoth([&] { src.DrawTo(&dst, target); }, [&] { ReferenceBoxAverage(src, ref); }));

  {
    src.SetResamplerClassName("TLinearResampler");
    TLinearKernel k;
    report("TLinearResampler",
           BestOfBoth([&] { src.DrawTo(&dst, target); }, [&] { ReferenceSeparable(k, src, ref); }));
  }

  const char* kernels[] = {"TBoxKernel",     "TLinearKernel",   "TCosineKernel",  "TSplineKernel", "TCubicKernel",
                           "TMitchellKernel", "TLanczosKernel", "TGaussianKernel", "TBlackmanKernel", "THannKernel",
                           "THammingKernel", "TSinshKernel",    "THermiteKernel"};
  src.SetResamplerClassName("TKernelResampler");
  auto* kr = dynamic_cast<TKernelResampler*>(src.Resampler());
  if (!kr) {
    std::printf("TKernelResampler is not registered\n");
    return 1;
  }
  for (const char* name : kernels) {
    kr->SetKernelClassName(name);
    if (kr->KernelClassName() != name) {
      std::printf("kernel %s is not registered\n", name);
      return 1;
    }
    report((std::string("TKernelResampler ") + name).c_str(),
           BestOfBoth([&] { src.DrawTo(&dst, target); }, [&] { ReferenceSeparable(*kr->Kernel(), src, ref); }));
  }
  std::printf("ratio = resampler time / reference time (below 1: faster than the plain loop)\n");
  StopUnits();
  return 0;
}

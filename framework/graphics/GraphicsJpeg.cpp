// TJPEGImage: keeps the compressed JPEG data and decodes it through libjpeg
// into a TBitmap on demand; compresses a bitmap when saved.
#include <algorithm>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"

extern "C" {
#include <jpeglib.h>
}

namespace kelnor {

KELNOR_IMPLEMENT(TJPEGImage, TGraphic)

namespace {

// The codec's memory beside the coefficient buffer: row buffers of a few
// blocks' height, tables.
constexpr long kDecodeMemoryBesides = 64L << 20;

// The bytes of the whole-image coefficient buffer the codec keeps for an
// image of several scans: each component's blocks, its rows and columns
// rounded up to its sampling factors, of 64 coefficients of 2 bytes.
int64_t CoefficientPlanes(const jpeg_decompress_struct& ci) {
  int64_t bytes = 0;
  for (int i = 0; i < ci.num_components; ++i) {
    const jpeg_component_info& c = ci.comp_info[i];
    const int64_t h = std::max(1, c.h_samp_factor), v = std::max(1, c.v_samp_factor);
    const int64_t columns = (int64_t(c.width_in_blocks) + h - 1) / h * h;
    const int64_t rows = (int64_t(c.height_in_blocks) + v - 1) / v * v;
    bytes += columns * rows * int64_t(sizeof(JBLOCK));
  }
  return bytes;
}

[[noreturn]] void InvalidJpeg() { throw EInvalidGraphic("JPEG image is not valid"); }

// libjpeg reports fatal errors through error_exit, which must not return:
// it raises, and the guards below free the codec's memory.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  throw EInvalidGraphic(AnsiString("JPEG error: ") + text);
}

void JpegSilentMessage(j_common_ptr) {}

// Called by the codec between the rows and scans it reads: an image with
// more scans than real encoders write is refused at the first scan too many.
void JpegCountScans(j_common_ptr info) {
  const auto* ci = reinterpret_cast<j_decompress_ptr>(info);
  if (ci->input_scan_number > JpegMaxScans)
    throw EInvalidGraphic("JPEG image has more than " + std::to_string(JpegMaxScans) + " scans");
}

void SetupErrors(jpeg_error_mgr& err) {
  jpeg_std_error(&err);
  err.error_exit = JpegErrorExit;
  err.output_message = JpegSilentMessage;
}

struct DecompressGuard {
  jpeg_decompress_struct* ci;
  ~DecompressGuard() { jpeg_destroy_decompress(ci); }
};

struct CompressGuard {
  jpeg_compress_struct* ci;
  unsigned char* buffer = nullptr;
  ~CompressGuard() {
    jpeg_destroy_compress(ci);
    std::free(buffer);
  }
};

// Reads a stream forward in blocks so that the scanner can look ahead; at
// the end the stream is set back to just after the last byte used.
class Lookahead {
 public:
  explicit Lookahead(TStream* s) : stream_(s) {}
  // True when at least n bytes from pos are buffered.
  bool Has(size_t pos, size_t n) {
    while (buf_.size() < pos + n) {
      size_t old = buf_.size();
      buf_.resize(old + 65536);
      int64_t got = stream_->Read(buf_.data() + old, 65536);
      buf_.resize(old + static_cast<size_t>(got > 0 ? got : 0));
      if (got <= 0) return false;
    }
    return true;
  }
  uint8_t At(size_t pos) const { return buf_[pos]; }
  // Keeps bytes [0, end) and gives the rest back to the stream.
  std::vector<uint8_t> Take(size_t end) {
    int64_t extra = static_cast<int64_t>(buf_.size() - end);
    if (extra > 0) stream_->Seek(-extra, soCurrent);
    buf_.resize(end);
    return std::move(buf_);
  }

 private:
  TStream* stream_;
  std::vector<uint8_t> buf_;
};

// Finds the end of one JPEG image: segments up to each start of scan, the
// entropy-coded data after it, and so on until the end-of-image marker.
// A stream that ends inside the coded data ends the image there. coded
// counts the bytes of the scans' coded data.
std::vector<uint8_t> ReadJpegData(TStream* stream, int64_t& coded) {
  coded = 0;
  Lookahead in(stream);
  if (!in.Has(0, 2) || in.At(0) != 0xFF || in.At(1) != 0xD8) InvalidJpeg();
  size_t pos = 2;
  for (;;) {
    if (!in.Has(pos, 2)) InvalidJpeg();
    if (in.At(pos) != 0xFF) InvalidJpeg();
    uint8_t marker = in.At(pos + 1);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    pos += 2;
    if (marker == 0xD9) break;                                  // EOI
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (!in.Has(pos, 2)) InvalidJpeg();
    size_t length = (static_cast<size_t>(in.At(pos)) << 8) | in.At(pos + 1);
    if (length < 2) InvalidJpeg();
    if (!in.Has(pos, length)) InvalidJpeg();
    pos += length;
    if (marker != 0xDA) continue;
    // Coded data: a marker is 0xFF followed by neither 0 (a stuffed byte)
    // nor a restart marker.
    const size_t codedStart = pos;
    for (;;) {
      if (!in.Has(pos, 2)) {
        if (in.Has(pos, 1)) ++pos;
        coded += int64_t(pos - codedStart);
        return in.Take(pos);
      }
      if (in.At(pos) == 0xFF) {
        uint8_t next = in.At(pos + 1);
        if (next != 0 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) break;
        pos += next == 0xFF ? 1 : 2;
      } else {
        ++pos;
      }
    }
    coded += int64_t(pos - codedStart);
  }
  return in.Take(pos);
}

}  // namespace

TJPEGImage::TJPEGImage() = default;

TJPEGImage::~TJPEGImage() { delete bitmap_; }

bool TJPEGImage::Empty() const { return data_.empty() && (!bitmap_ || bitmap_->Empty()); }

int TJPEGImage::Width() const {
  if (data_.empty()) return bitmap_ ? bitmap_->Width() : 0;
  int d = 1 << scale_;
  return (imageWidth_ + d - 1) / d;
}

int TJPEGImage::Height() const {
  if (data_.empty()) return bitmap_ ? bitmap_->Height() : 0;
  int d = 1 << scale_;
  return (imageHeight_ + d - 1) / d;
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::LoadFromStream(TStream* stream) {
  int64_t coded = 0;
  std::vector<uint8_t> d = ReadJpegData(stream, coded);
  data_.swap(d);
  codedBytes_ = coded;
  FreeBitmap();
  try {
    ReadHeader();
  } catch (...) {
    data_.clear();
    imageWidth_ = imageHeight_ = 0;
    coefficientBytes_ = codedBytes_ = blocks_ = 0;
    throw;
  }
  Changed(this);
}

void TJPEGImage::ReadHeader() {
  jpeg_decompress_struct ci{};
  jpeg_error_mgr err{};
  SetupErrors(err);
  ci.err = &err;
  jpeg_create_decompress(&ci);
  DecompressGuard guard{&ci};
  jpeg_mem_src(&ci, data_.data(), static_cast<unsigned long>(data_.size()));
  jpeg_read_header(&ci, TRUE);
  imageWidth_ = static_cast<int>(ci.image_width);
  imageHeight_ = static_cast<int>(ci.image_height);
  coefficientBytes_ = jpeg_has_multiple_scans(&ci) ? CoefficientPlanes(ci) : 0;
  blocks_ = 0;
  for (int i = 0; i < ci.num_components; ++i)
    blocks_ += int64_t(ci.comp_info[i].width_in_blocks) * ci.comp_info[i].height_in_blocks;
  arithmetic_ = ci.arith_code != 0;
}

void TJPEGImage::Decode() {
  jpeg_decompress_struct ci{};
  jpeg_error_mgr err{};
  SetupErrors(err);
  ci.err = &err;
  jpeg_create_decompress(&ci);
  DecompressGuard guard{&ci};
  // A progressive image keeps its whole coefficient buffer, whatever the
  // output scale: a few hundred bytes can declare gigabytes of it. What it
  // would take is known from the header; beyond the bound the image is
  // refused before anything is allocated, within it the codec gets room
  // for the buffer and its row buffers besides (without that room it would
  // ask for a backing store, which it does not have).
  if (coefficientBytes_ > JpegMaxCoefficientBytes) throw EInvalidGraphic("JPEG image is too large to decode");
  ci.mem->max_memory_to_use = long(JpegMaxCoefficientBytes) + kDecodeMemoryBesides;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegCountScans;
  ci.progress = &progress;
  jpeg_mem_src(&ci, data_.data(), static_cast<unsigned long>(data_.size()));
  // The scans read and the rows put out, however the decoding ends.
  auto counted = ScopeExit([&] {
    DecodeWork().scans += ci.input_scan_number;
    DecodeWork().pixels += int64_t(ci.output_scanline) * ci.output_width;
  });
  jpeg_read_header(&ci, TRUE);
  ci.scale_num = 1;
  ci.scale_denom = 1u << scale_;
  bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  bool gray = grayscale_ || ci.jpeg_color_space == JCS_GRAYSCALE;
  ci.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&ci);

  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(gray ? pf8bit : pf24bit);
  bmp->SetSize(static_cast<int>(ci.output_width), static_cast<int>(ci.output_height));
  if (gray) {
    RGBQUAD ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    SetDIBColorTable(bmp->Canvas()->Handle(), 0, 256, ramp);
  }
  std::vector<uint8_t> cmykRow(cmyk ? ci.output_width * 4 : 0);
  // Adobe's CMYK JPEGs store inverted ink values.
  bool inverted = ci.saw_Adobe_marker;
  while (ci.output_scanline < ci.output_height) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(static_cast<int>(ci.output_scanline)));
    JSAMPROW target = cmyk ? cmykRow.data() : row;
    jpeg_read_scanlines(&ci, &target, 1);
    if (cmyk) {
      for (JDIMENSION x = 0; x < ci.output_width; ++x) {
        int c = cmykRow[x * 4], m = cmykRow[x * 4 + 1], y = cmykRow[x * 4 + 2], k = cmykRow[x * 4 + 3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          y = 255 - y;
          k = 255 - k;
        }
        row[x * 3] = static_cast<uint8_t>(y * k / 255);
        row[x * 3 + 1] = static_cast<uint8_t>(m * k / 255);
        row[x * 3 + 2] = static_cast<uint8_t>(c * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&ci);
  delete bitmap_;
  bitmap_ = bmp.release();
}

TBitmap* TJPEGImage::Bitmap() {
  if (!bitmap_) {
    if (!data_.empty()) Decode();
    else bitmap_ = new TBitmap;
  }
  return bitmap_;
}

void TJPEGImage::FreeBitmap() {
  delete bitmap_;
  bitmap_ = nullptr;
}

void TJPEGImage::Compress() {
  if (!bitmap_ || bitmap_->Empty()) return;
  // Rows of 24-bit BGR, whatever the bitmap's own format.
  TBitmap source;
  source.Assign(bitmap_);
  source.SetTransparent(false);
  source.SetPixelFormat(pf24bit);
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  SetupErrors(err);
  ci.err = &err;
  jpeg_create_compress(&ci);
  CompressGuard guard{&ci};
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &guard.buffer, &size);
  ci.image_width = static_cast<JDIMENSION>(source.Width());
  ci.image_height = static_cast<JDIMENSION>(source.Height());
  ci.input_components = 3;
  ci.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&ci);
  if (grayscale_) jpeg_set_colorspace(&ci, JCS_GRAYSCALE);
  jpeg_set_quality(&ci, quality_, TRUE);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = static_cast<JSAMPROW>(source.ScanLine(static_cast<int>(ci.next_scanline)));
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  data_.assign(guard.buffer, guard.buffer + size);
  imageWidth_ = source.Width();
  imageHeight_ = source.Height();
  coefficientBytes_ = 0;  // written in one scan
  codedBytes_ = blocks_ = 0;
}

void TJPEGImage::SaveToStream(TStream* stream) {
  if (data_.empty()) Compress();
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TJPEGImage::Draw(TCanvas* canvas, const RECT& rect) {
  if (Empty()) return;
  Bitmap()->Draw(canvas, rect);
}

void TJPEGImage::SetCompressionQuality(int q) {
  if (q < 1) q = 1;
  if (q > 100) q = 100;
  quality_ = q;
}

void TJPEGImage::SetGrayscale(bool g) {
  if (g == grayscale_) return;
  grayscale_ = g;
  if (!data_.empty()) FreeBitmap();
  Changed(this);
}

void TJPEGImage::SetScale(TJPEGScale s) {
  if (s == scale_) return;
  scale_ = s;
  if (!data_.empty()) FreeBitmap();
  Changed(this);
}

void TJPEGImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    data_.clear();
    FreeBitmap();
    imageWidth_ = imageHeight_ = 0;
    coefficientBytes_ = codedBytes_ = blocks_ = 0;
    Changed(this);
    return;
  }
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    data_ = j->data_;
    coefficientBytes_ = j->coefficientBytes_;
    codedBytes_ = j->codedBytes_;
    blocks_ = j->blocks_;
    arithmetic_ = j->arithmetic_;
    imageWidth_ = j->imageWidth_;
    imageHeight_ = j->imageHeight_;
    quality_ = j->quality_;
    grayscale_ = j->grayscale_;
    scale_ = j->scale_;
    FreeBitmap();
    if (data_.empty() && j->bitmap_) {
      bitmap_ = new TBitmap;
      bitmap_->Assign(j->bitmap_);
    }
    Changed(this);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->Assign(g);
    data_.clear();
    coefficientBytes_ = codedBytes_ = blocks_ = 0;
    FreeBitmap();
    bitmap_ = bmp.release();
    imageWidth_ = bitmap_->Width();
    imageHeight_ = bitmap_->Height();
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    b->Assign(Bitmap());
    return;
  }
  TGraphic::AssignTo(dest);
}

}  // namespace kelnor

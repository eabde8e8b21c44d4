// The PNG image object, its chunk model and the reading of PNG streams.
// Writing, drawing, assignment and pixel access are in PngImageDraw.cpp.
#include "imaging/PngImage.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "framework/base/Startup.h"
#include "imaging/PngChunkFields.h"
#include "imaging/PngRows.h"
#include "imaging/SkinPng.h"

namespace kelnor {

using namespace pngrows;

// These texts are passed to RaisePngError together with an exception class. The pairing is not one
// to one: EPngError, for instance, is raised with the texts for a bad palette index and for a
// chunk that may not be added.
const char* const EPngInvalidCRCText =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc error)";
const char* const EPNGInvalidIHDRText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) might "
    "be corrupted";
const char* const EPNGMissingMultipleIDATText =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// IdatReader adds a line with zlib's own result, worded by ZLibResultDescription.
const char* const EPNGZLIBErrorText = "Could not decompress the image because it contains invalid compressed data.";
const char* const EPNGInvalidPaletteText = "The \"Portable Network Graphics\" image contains an invalid palette.";
const char* const EPNGInvalidFileHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid header. "
    "This file may be corruped, try obtaining it again.";
const char* const EPNGIHDRNotFirstText =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not the "
    "first)";
const char* const EPNGNotExistsText = "The png file could not be loaded because it does not exists.";
// Also raised when both sides are within the limit but the pixels together would need more than
// TPNGObject::MaxImageBytes.
const char* const EPNGSizeExceedsText =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the "
    "maximum size, which is 65535 pixels length.";
const char* const EPNGUnknownPalEntryText = "There is no such palette entry.";
const char* const EPNGUnknownCriticalChunkText =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded.";
const char* const EPNGUnknownCompressionText =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be "
    "decoded.";
const char* const EPNGUnknownInterlaceText =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded.";
const char* const EPNGCannotAssignChunkText = "The chunks must be compatible to be assigned.";
const char* const EPNGUnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";
const char* const EPNGNoImageDataText = "This \"Portable Network Graphics\" image contains no data.";
const char* const EPNGCannotAddChunkText =
    "The program tried to add a existent critical chunk to the current image which is not allowed.";
const char* const EPNGCannotAddInvalidImageText =
    "It's not allowed to add a new chunk because the current image is invalid.";
const char* const EPNGOutMemoryText =
    "Some operation could not be performed because the system is out of resources. Close some windows and try "
    "again.";
const char* const EPNGCannotChangeSizeText =
    "The \"Portable Network Graphics\" image can not be resize by changing width and height properties. Try "
    "assigning the image from a bitmap.";
const char* const EPNGHeaderNotPresentText =
    "This operation is not valid because the current image contains no valid header.";

KELNOR_IMPLEMENT(EPngError, Exception)
KELNOR_IMPLEMENT(EPNGOutMemory, Exception)
KELNOR_IMPLEMENT(EPngUnexpectedEnd, Exception)
KELNOR_IMPLEMENT(EPngInvalidCRC, Exception)
KELNOR_IMPLEMENT(EPngInvalidIHDR, Exception)
KELNOR_IMPLEMENT(EPNGMissingMultipleIDAT, Exception)
KELNOR_IMPLEMENT(EPNGZLIBError, Exception)
KELNOR_IMPLEMENT(EPNGInvalidPalette, Exception)
KELNOR_IMPLEMENT(EPNGInvalidFileHeader, Exception)
KELNOR_IMPLEMENT(EPNGIHDRNotFirst, Exception)
KELNOR_IMPLEMENT(EPNGSizeExceeds, Exception)
KELNOR_IMPLEMENT(EPNGUnknownCriticalChunk, Exception)
KELNOR_IMPLEMENT(EPNGUnknownCompression, Exception)
KELNOR_IMPLEMENT(EPNGUnknownInterlace, Exception)
KELNOR_IMPLEMENT(EPNGNoImageData, Exception)
KELNOR_IMPLEMENT(EPNGHeaderNotPresent, Exception)

KELNOR_IMPLEMENT(TPNGPointerList, TObject)
KELNOR_IMPLEMENT(TPNGList, TPNGPointerList)
KELNOR_IMPLEMENT(TChunk, TObject)
KELNOR_IMPLEMENT(TChunkIEND, TChunk)
KELNOR_IMPLEMENT(TChunkIHDR, TChunk)
KELNOR_IMPLEMENT(TChunkPLTE, TChunk)
KELNOR_IMPLEMENT(TChunkgAMA, TChunk)
KELNOR_IMPLEMENT(TChunktRNS, TChunk)
KELNOR_IMPLEMENT(TChunkIDAT, TChunk)
KELNOR_IMPLEMENT(TChunktIME, TChunk)
KELNOR_IMPLEMENT(TChunktEXt, TChunk)
KELNOR_IMPLEMENT(TChunkzTXt, TChunktEXt)
KELNOR_IMPLEMENT(TPNGObject, TGraphic)

namespace {

const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};


// Reads exactly count bytes; a stream that ends first is a damaged file.
void ReadExact(TStream* stream, void* buffer, int64_t count) {
  // Chunks without data, such as IEND, come here with a count of 0.
  if (count <= 0) return;
  if (stream->Read(buffer, count) != count) RaisePngError<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
}

// A chunk (its data and CRC) can only be as long as what is left of the
// stream; a length beyond that is refused before anything is allocated.
void CheckChunkFits(TStream* stream, uint32_t length) {
  // The format itself limits a length to 2^31 - 1.
  if (length > 0x7FFFFFFFu) RaisePngError<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
  int64_t left = stream->Size() - stream->Position();
  // The stream must stand just behind the chunk's type. A chunk of 10 bytes needs 14 more with its
  // CRC, so 13 left are refused.
  if (int64_t(length) + 4 > left) RaisePngError<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
}

// An ancillary chunk whose length its kind cannot have (an empty gAMA, a
// key of the wrong size for the colour type, an empty alpha table, a tIME
// not of seven bytes): the format has a reader ignore it, so it changes
// nothing and the load leaves it out. (Alpha values beyond the palette's
// entries stay: pictures this codec saved after adding an alpha channel
// have them.)
bool WrongLength(const TChunk* chunk) {
  const uint32_t n = chunk->DataSize();
  const TClass cls = chunk->ClassType();
  if (cls == TChunkgAMA::StaticClass()) return n != 4;
  if (cls == TChunktIME::StaticClass()) return n != 7;
  if (cls != TChunktRNS::StaticClass()) return false;
  TPNGObject* png = chunk->Owner();
  // Without a header there is no colour type to measure the key against.
  if (!png || !png->HasHeader()) return true;
  switch (png->HeaderChunk()->ColorType) {
    case COLOR_GRAYSCALE: return n != 2;
    case COLOR_RGB: return n != 6;
    case COLOR_PALETTE: return n == 0;  // (more than 256 is refused as a bad palette)
  }
  return true;  // the colour types with alpha have no key
}

// Texts of zTXt chunks are inflated up to this size; more is treated as
// data that cannot be decompressed.
constexpr size_t kMaxTextSize = 8u << 20;

// A local static is built on the first call, so the registry exists whatever the order in which
// static objects start.
std::vector<TChunkClass>& Registry() {
  static std::vector<TChunkClass> registry;
  return registry;
}
bool registryFilled = false;

// Puts the built-in classes in once, until StopPng resets the flag. Both RegisterChunkClass and
// ChunkClassRegistry call this first, so built-in classes come before added ones; as
// CreateChunkForType takes the first match, a later registration cannot replace a built-in type.
void FillRegistry() {
  if (registryFilled) return;
  registryFilled = true;
  auto& r = Registry();
  r.clear();
  r.push_back(TChunkIEND::ChunkClass());
  r.push_back(TChunkIHDR::ChunkClass());
  r.push_back(TChunkIDAT::ChunkClass());
  r.push_back(TChunkPLTE::ChunkClass());
  r.push_back(TChunkgAMA::ChunkClass());
  r.push_back(TChunktRNS::ChunkClass());
  r.push_back(TChunktIME::ChunkClass());
  r.push_back(TChunktEXt::ChunkClass());
  r.push_back(TChunkzTXt::ChunkClass());
}

}  // namespace

// ---- CRC and zlib texts ----------------------------------------------------

// The running value is kept as the format's register (started with all
// ones, inverted at the end); zlib's crc32 takes and gives the finished
// value, so the register is inverted on the way in and out.
bool InflateChunkText(const uint8_t* data, size_t size, std::string& text) {
  // The data is a keyword, a zero byte, a byte for the compression method, which must be 0, and
  // the zlib stream. For the keyword "Title" the zero is at offset 5, the method at 6 and the
  // stream starts at 7. When there is no zero byte, find returns end and the test below fails
  // without reading past the data.
  const uint8_t* end = data + size;
  const uint8_t* zero = std::find(data, end, uint8_t(0));
  if (!(zero + 1 < end && zero[1] == 0)) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(zero + 2);
  zs.avail_in = static_cast<uInt>(end - (zero + 2));
  std::string out;
  char buffer[16384];
  int r = Z_OK;
  while (r == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof(buffer);
    r = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - zs.avail_out);
    // Tested after each piece of at most 16384 bytes, so out passes the limit by less than one
    // buffer. The error code both ends the loop and makes the result false, even if the stream had
    // just ended properly.
    if (out.size() > kMaxTextSize) r = Z_MEM_ERROR;
    // No input is left although the stream has not ended, so it was cut short; the test for
    // Z_STREAM_END below then refuses it.
    if (r == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  if (r != Z_STREAM_END) return false;
  // The caller's text is replaced only on success.
  text = std::move(out);
  return true;
}

// A checksum starts with 0xFFFFFFFF, is fed the chunk's type and then its data in pieces of any
// size, and is inverted by the caller before comparing. The starting value is inverted to 0 on the
// way in, which is what zlib's crc32 starts from.
uint32_t PngUpdateCrc(uint32_t crc, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc ^ 0xFFFFFFFFu, data, size)) ^ 0xFFFFFFFFu;
}

AnsiString ZLibResultDescription(int code) {
  switch (code) {
    case -6: return "incompatible version (-6)";
    case -5: return "buffer error (-5)";
    case -4: return "insufficient memory (-4)";
    case -3: return "data error (-3)";
    case -2: return "stream error (-2)";
    case -1: return "file error (-1)";
    case 0: return "(0)";
    case 1: return "stream end (1)";
    case 2: return "need dictionary (2)";
    default: return "(" + std::to_string(code) + ")";
  }
}

// ---- Registry --------------------------------------------------------------

void RegisterChunkClass(const TChunkClass& chunkClass) {
  FillRegistry();
  Registry().push_back(chunkClass);
}

const std::vector<TChunkClass>& ChunkClassRegistry() {
  FillRegistry();
  return Registry();
}

// Finds the class whose name ends in the four letters of the type. The type has no terminating
// zero, hence the explicit length. An unknown type gets a plain TChunk, and LoadFromStream
// recognises unknown chunks by exactly that class. The new chunk belongs to the caller until it is
// put in a list.
TChunk* CreateChunkForType(TPNGObject* owner, const char* chunkType) {
  TChunk* chunk = nullptr;
  for (const TChunkClass& c : ChunkClassRegistry()) {
    if (TChunk::NameOfClass(c.cls) == AnsiString(chunkType, 4)) {
      chunk = c.make(owner);
      break;
    }
  }
  if (!chunk) chunk = new TChunk(owner);
  chunk->SetChunkType(chunkType);
  return chunk;
}

// ---- Pointer lists ---------------------------------------------------------

TChunk* TPNGList::FindChunk(TClass cls) const {
  // Descendants match too: a search for TChunktEXt can return a TChunkzTXt if that comes first in
  // the list.
  for (int i = 0; i < Count(); ++i)
    if (Item(i) && Item(i)->InheritsFrom(cls)) return Item(i);
  return nullptr;
}

// Adds an optional chunk at a place the format allows. Header, palette, image data and end chunks
// are refused, and so is a second gAMA or tRNS. The image must already have IHDR and IEND, because
// the position is worked out from them.
TChunk* TPNGList::AddChunk(const TChunkClass& chunkClass) {
  TClass cls = chunkClass.cls;
  if (cls == TChunkIHDR::StaticClass() || cls == TChunkIDAT::StaticClass() || cls == TChunkPLTE::StaticClass() ||
      cls == TChunkIEND::StaticClass())
    RaisePngError<EPngError>(EPNGCannotAddChunkText);
  if ((cls == TChunkgAMA::StaticClass() && Find<TChunkgAMA>()) ||
      (cls == TChunktRNS::StaticClass() && Find<TChunktRNS>()))
    RaisePngError<EPngError>(EPNGCannotAddChunkText);
  if (!Find<TChunkIHDR>() || !Find<TChunkIEND>()) RaisePngError<EPngError>(EPNGCannotAddInvalidImageText);

  TChunk* chunk = chunkClass.make(Owner());
  AnsiString name = TChunk::NameOfClass(cls);
  if (name.size() == 4) chunk->SetChunkType(name.c_str());
  int at = -1;
  if (cls == TChunkgAMA::StaticClass()) {
    // Gamma has to come before the palette and the image data, so it goes directly behind the
    // header.
    at = Find<TChunkIHDR>()->IndexInList() + 1;
  } else if (cls == TChunktRNS::StaticClass()) {
    // Transparency must follow the palette and precede the image data. Without a palette it takes
    // the index of the first IDAT, which moves one place on.
    if (TChunk* plte = Find<TChunkPLTE>()) at = plte->IndexInList() + 1;
    else if (TChunk* idat = Find<TChunkIDAT>()) at = idat->IndexInList();
    else at = Find<TChunkIHDR>()->IndexInList() + 1;
  } else {
    // Takes the place of IEND, which must remain the last chunk.
    at = Find<TChunkIEND>()->IndexInList();
  }
  if (at >= Count()) TPNGPointerList::Add(chunk);
  else Insert(chunk, at);
  return chunk;
}

// ---- TChunk ----------------------------------------------------------------

TChunk::TChunk(TPNGObject* owner) : data_(1, 0), owner_(owner) {
  // Descendants set their type from the class name in CreateChunkForType
  // and AddChunk; a chunk made directly gets it here where possible.
}

TChunkClass TChunk::ChunkClass() {
  return {StaticClass(), [](TPNGObject* o) -> TChunk* { return new TChunk(o); }};
}

// Cuts "TChunk" off the class name, so TChunkgAMA gives "gAMA". Reading depends on this: a chunk
// class with a differently built name would not be matched with its type. TChunk itself gives an
// empty name and so matches no type.
AnsiString TChunk::NameOfClass(TClass cls) {
  const AnsiString& n = cls->ClassName();
  if (n.size() > 6 && n.compare(0, 6, "TChunk") == 0) return n.substr(6);
  return AnsiString();
}

AnsiString TChunk::ChunkName() const { return NameOfClass(ClassType()); }

// Copies the type and the raw bytes only; fields that a descendant has decoded from its data are
// not touched here.
void TChunk::CopyChunk(TChunk* source) {
  std::memcpy(type_, source->type_, 4);
  ResizeData(source->dataSize_);
  if (dataSize_) std::memcpy(data_.data(), source->data_.data(), dataSize_);
}

void TChunk::ResizeData(uint32_t size) {
  // One byte more than the chunk's size is kept, so the buffer has storage even for an empty
  // chunk. The constructor starts with the same single byte.
  data_.resize(size_t(size) + 1, 0);
  dataSize_ = size;
}

// Gives -1 for a chunk without an owner or one not in its owner's list.
int TChunk::IndexInList() const {
  if (!owner_) return -1;
  for (int i = 0; i < owner_->ChunkList->Count(); ++i)
    if (owner_->ChunkList->Item(i) == this) return i;
  return -1;
}

// Null without an owner, but with an owner that has no header HeaderChunk raises instead.
TChunkIHDR* TChunk::OwnerHeader() const { return owner_ ? owner_->HeaderChunk() : nullptr; }

// The descendants call this before they interpret anything, so they work on data whose CRC has
// been compared. The CRC covers the type and the data but not the length. On return the stream
// stands at the next chunk's length.
bool TChunk::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  CheckChunkFits(stream, size);
  ResizeData(size);
  ReadExact(stream, data_.data(), size);
  uint8_t crcBytes[4];
  ReadExact(stream, crcBytes, 4);
  if (ChunkCrc(chunkType, data_.data(), size) != ReadBE32(crcBytes)) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
  return true;
}

// ---- TChunkIHDR ------------------------------------------------------------

TChunkIHDR::TChunkIHDR(TPNGObject* owner) : TChunk(owner) {}

TChunkIHDR::~TChunkIHDR() { FreeImageData(); }

// The old bitmap is selected back first, since GDI does not delete a bitmap that is still selected
// into a DC. All fields are cleared, so a second call does nothing; PrepareImage and the
// destructor both depend on that. Pointers got from ImageData, ImageAlpha or KeyMask are invalid
// afterwards.
void TChunkIHDR::FreeImageData() {
  if (imageDC_) {
    if (oldBitmap_) SelectObject(imageDC_, oldBitmap_);
    DeleteDC(imageDC_);
  }
  if (imageHandle_) DeleteObject(imageHandle_);
  imageDC_ = nullptr;
  imageHandle_ = nullptr;
  oldBitmap_ = nullptr;
  imageData_ = nullptr;
  alpha_.clear();
  alpha_.shrink_to_fit();
  keyMask_.clear();
  keyMask_.shrink_to_fit();
}

// Bits per pixel in the DIB, or 0 for a pair that is not supported. A DIB has no 2-bit format, so
// those samples take 4 bits; 16-bit samples keep their high byte only. Alpha is not counted, as it
// lies in a plane of its own: RGB with alpha is 24, not 32.
int TChunkIHDR::DibBitCount(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
    case COLOR_GRAYSCALE:
      switch (bitDepth) {
        case 1: return 1;
        case 2: case 4: return 4;
        case 8: case 16: return 8;
      }
      return 0;
    case COLOR_PALETTE:
      switch (bitDepth) {
        case 1: return 1;
        case 2: case 4: return 4;
        case 8: return 8;
      }
      return 0;
    case COLOR_RGB:
    case COLOR_RGBALPHA:
      return bitDepth == 8 || bitDepth == 16 ? 24 : 0;
    case COLOR_GRAYSCALEALPHA:
      return bitDepth == 8 || bitDepth == 16 ? 8 : 0;
  }
  return 0;
}

void TChunkIHDR::PrepareImage() {
  FreeImageData();
  std::memset(&bitmapInfo_, 0, sizeof(bitmapInfo_));
  int bits = DibBitCount(ColorType, BitDepth);
  // A colour type and depth pair without a DIB layout, or a size of zero,
  // cannot be decoded: the header is refused before anything is made.
  if (bits == 0 || Width == 0 || Height == 0) RaisePngError<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  if (Width > 65535 || Height > 65535) RaisePngError<EPNGSizeExceeds>(EPNGSizeExceedsText);
  // DIB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which gives 16 bytes
  // instead of 15. The sums are done in 64 bits because 65535 by 65535 pixels would overflow 32.
  uint64_t rowBytes = ((uint64_t(bits) * Width + 31) / 32) * 4;
  uint64_t total = rowBytes * Height;
  bool alpha = ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA;
  if (alpha) total += uint64_t(Width) * Height;
  if (total > TPNGObject::MaxImageBytes) RaisePngError<EPNGSizeExceeds>(EPNGSizeExceedsText);

  BITMAPINFOHEADER& h = bitmapInfo_.header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = static_cast<LONG>(Width);
  h.biHeight = static_cast<LONG>(Height);
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = BI_RGB;
  // Up to 8 bits per pixel are indices into the header's colour table, for grey images as well as
  // for palette images.
  hasPalette_ = bits <= 8;
  bytesPerRow_ = static_cast<int>(rowBytes);
  try {
    if (alpha) alpha_.assign(size_t(Width) * Height, 0);
  } catch (const std::bad_alloc&) {
    RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
  }
  HDC screen = GetDC(nullptr);
  imageDC_ = CreateCompatibleDC(screen);
  void* bitsPtr = nullptr;
  imageHandle_ = CreateDIBSection(screen, BitmapInfo(), DIB_RGB_COLORS, &bitsPtr, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!imageHandle_ || !bitsPtr || !imageDC_) {
    // Frees whichever of the DC and the bitmap was made before raising.
    FreeImageData();
    RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
  }
  // The bitmap stays selected for as long as it lives; FreeImageData needs the previous object to
  // undo this.
  oldBitmap_ = SelectObject(imageDC_, imageHandle_);
  imageData_ = static_cast<uint8_t*>(bitsPtr);
  GdiFlush();
  // Rows that the image data does not reach keep these zeros.
  std::memset(imageData_, 0, size_t(rowBytes) * Height);
  if (TPNGObject* o = Owner()) {
    // The cached palette was made from the previous image's colours.
    if (o->CachedPalette) DeleteObject(o->CachedPalette);
    o->CachedPalette = nullptr;
  }
}

bool TChunkIHDR::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TChunk::ReadChunk(stream, chunkType, size);
  // Only the first chunk may be the header: a second one would give the
  // image a second DIB and change the interlacing under the decoder.
  if (Owner() && Owner()->ChunkList->Item(0) != this) RaisePngError<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  // The header's fields take 13 bytes, so ReadHeader must not run on less.
  if (DataSize() < 13) RaisePngError<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  pngfields::ReadHeader(*this);
  if (Width > 65535 || Height > 65535) RaisePngError<EPNGSizeExceeds>(EPNGSizeExceedsText);
  if (CompressionMethod != 0) RaisePngError<EPNGUnknownCompression>(EPNGUnknownCompressionText);
  if (InterlaceMethod != 0 && InterlaceMethod != 1) RaisePngError<EPNGUnknownInterlace>(EPNGUnknownInterlaceText);
  // The decoder in TChunkIDAT reads the interlacing from the image, not from this chunk.
  if (Owner()) Owner()->Interlacing = InterlaceMethod;
  // From here on the image has a DIB. The palette and image data chunks write into it, which is
  // why the header must be first.
  PrepareImage();
  return ok;
}

// ---- TChunkPLTE ------------------------------------------------------------

bool TChunkPLTE::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TChunk::ReadChunk(stream, chunkType, size);
  // Three bytes make an entry, and the colour table takes 256 of them, so 768 bytes is the most;
  // 10 bytes would be refused for the remainder.
  if (DataSize() % 3 != 0 || DataSize() / 3 > 256) RaisePngError<EPNGInvalidPalette>(EPNGInvalidPaletteText);
  count_ = static_cast<int>(DataSize() / 3);
  TChunkIHDR* h = OwnerHeader();
  const uint8_t* gamma = Owner()->GammaMap;
  for (int i = 0; i < count_; ++i) {
    RGBQUAD& q = h->Colors()[i];
    // Gamma is applied to the table instead of the pixels, so a gAMA chunk takes effect only if it
    // was read before the palette.
    q.rgbRed = gamma[Data()[i * 3]];
    q.rgbGreen = gamma[Data()[i * 3 + 1]];
    q.rgbBlue = gamma[Data()[i * 3 + 2]];
    q.rgbReserved = 0;
  }
  return ok;
}

// Gives 0x00RRGGBB, the reverse of a COLORREF: red 16, green 32, blue 48 is 0x102030. The values
// have already been through the gamma map.
uint32_t TChunkPLTE::PaletteEntry(int i) {
  if (i < 0 || i >= count_) RaisePngError<EPngError>(EPNGUnknownPalEntryText);
  const RGBQUAD& q = OwnerHeader()->Colors()[i];
  return uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
}

// ---- TChunkgAMA ------------------------------------------------------------

TChunkgAMA::TChunkgAMA(TPNGObject* owner) : TChunk(owner) { SetGamma(1); }

// The value is the gamma times 100000, stored with its high byte first.
uint32_t TChunkgAMA::Gamma() const {
  if (DataSize() != 4) return 1;
  return ReadBE32(Data());
}

void TChunkgAMA::SetGamma(uint32_t v) {
  ResizeData(4);
  Data()[0] = uint8_t(v >> 24);
  Data()[1] = uint8_t(v >> 16);
  Data()[2] = uint8_t(v >> 8);
  Data()[3] = uint8_t(v);
}

bool TChunkgAMA::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TChunk::ReadChunk(stream, chunkType, size);
  // A chunk of another length says nothing: the format has it ignored (the
  // load drops it), not taken as the smallest gamma, which blackens all.
  if (WrongLength(this)) return ok;
  uint32_t value = Gamma();
  // Zero would mean a division by zero, so it leaves the maps as they are.
  if (value != 0 && Owner()) {
    // Fits the file's gamma to a display gamma of 2.2. A stored 45455 gives an exponent of almost
    // 1 and changes nothing; 100000 gives 1 / 2.2, which raises level 128 to 186.
    double exponent = 1.0 / (value / 100000.0 * 2.2);
    for (int i = 0; i < 256; ++i) {
      double g = 255.0 * std::pow(i / 255.0, exponent);
      int gi = static_cast<int>(std::nearbyint(g));  // halves to even
      gi = std::clamp(gi, 0, 255);
      Owner()->GammaMap[i] = static_cast<uint8_t>(gi);
      // Where several levels map to the same result, the highest of them stays in the inverse map.
      Owner()->InverseGammaMap[gi] = static_cast<uint8_t>(i);
    }
  }
  return ok;
}

// ---- TChunktRNS ------------------------------------------------------------

bool TChunktRNS::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  // A tRNS chunk may list fewer values than the palette has entries; the rest must count as
  // opaque, hence 255.
  std::memset(PaletteValues, 255, sizeof(PaletteValues));
  bool ok = TChunk::ReadChunk(stream, chunkType, size);
  // Must come before the copy below, whose length is the chunk's own size.
  if (DataSize() > 256) RaisePngError<EPNGInvalidPalette>(EPNGInvalidPaletteText);
  if (WrongLength(this)) return ok;  // ignored, and dropped by the load
  std::memcpy(PaletteValues, Data(), DataSize());
  pngfields::ReadBitTransparency(*this, OwnerHeader()->ColorType);
  return ok;
}

TColor TChunktRNS::TransparentColor() {
  TChunkIHDR* h = OwnerHeader();
  const uint8_t* gamma = Owner()->GammaMap;
  // The colour as the DIB holds it: 16-bit samples by their high byte,
  // grey samples of fewer bits scaled to 8 bits, through the gamma map
  // like the pixels, so that it compares equal to the pixels it names.
  auto sample = [&](int i) -> int {
    // A sample the chunk is too short to hold counts as 0.
    if (DataSize() < uint32_t(i * 2 + 2)) return 0;
    int v = (PaletteValues[i * 2] << 8) | PaletteValues[i * 2 + 1];
    if (h->BitDepth == 16) return v >> 8;
    // Scales the low bits to the full range: for a depth of 2, the sample 2 becomes 2 * 255 / 3 =
    // 170.
    if (h->BitDepth < 8) return (v & ((1 << h->BitDepth) - 1)) * 255 / ((1 << h->BitDepth) - 1);
    return v & 0xFF;
  };
  switch (h->ColorType) {
    case COLOR_GRAYSCALE: {
      int g = gamma[sample(0)];
      return RGB(g, g, g);
    }
    case COLOR_RGB:
      return RGB(gamma[sample(0)], gamma[sample(1)], gamma[sample(2)]);
    case COLOR_PALETTE: {
      TChunkPLTE* plte = Owner()->ChunkList->Find<TChunkPLTE>();
      // A palette image has no key of its own, so the first entry with alpha 0 stands for it. If
      // there is none, or the palette lacks that entry, the result is 0, which is also black.
      for (uint32_t i = 0; i < std::min<uint32_t>(DataSize(), 256); ++i) {
        if (PaletteValues[i] == 0) {
          if (!plte || int(i) >= plte->Count()) return 0;
          uint32_t e = plte->PaletteEntry(int(i));
          // The palette entry has red in its high part; RGB turns it into the order of a TColor.
          return RGB((e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF);
        }
      }
      return 0;
    }
  }
  return 0;
}

// ---- tIME, tEXt, zTXt ------------------------------------------------------

bool TChunktIME::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TChunk::ReadChunk(stream, chunkType, size);
  pngfields::ReadTime(*this);
  return ok;
}

bool TChunktEXt::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TChunk::ReadChunk(stream, chunkType, size);
  pngfields::ReadText(*this);
  return ok;
}

bool TChunkzTXt::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  // The plain text reading runs first, so the compressed text is taken from data that has been
  // read and matched with its CRC.
  bool ok = TChunktEXt::ReadChunk(stream, chunkType, size);
  pngfields::ReadCompressedText(*this);
  return ok;
}

// ---- IDAT reading ----------------------------------------------------------

namespace {

// Undoes a row's filter in place. The row above must already be unfiltered, and it is all zero for
// the first row of a pass. bpp is the distance to the same byte of the pixel on the left, 1 for
// pixels smaller than a byte. Sums wrap at 256, as the format requires. Filter 0 and unknown
// numbers leave the row alone.
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, int rowBytes, int bpp) {
  switch (filter) {
    case 1:
      for (int i = bpp; i < rowBytes; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case 2:
      for (int i = 0; i < rowBytes; ++i) row[i] = uint8_t(row[i] + prev[i]);
      break;
    case 3: {
      // The first pixel has no left neighbour (0); the rest run without the
      // test.
      const int lead = std::min(bpp, rowBytes);
      for (int i = 0; i < lead; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (int i = bpp; i < rowBytes; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      break;
    }
    case 4: {
      // Without left and upper-left neighbours the predictor is the byte
      // above. Then the predictor of PaethPredictor, its distances worked
      // out from a, b and c directly, which the compiler turns into
      // selects instead of jumps.
      const int lead = std::min(bpp, rowBytes);
      for (int i = 0; i < lead; ++i) row[i] = uint8_t(row[i] + prev[i]);
      for (int i = bpp; i < rowBytes; ++i) {
        const int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        // Ties go to a, then b, then c; another order would decode to wrong bytes. With a = 100, b
        // = 110 and c = 105 the distances are 5, 5 and 0, so c is the predictor.
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[i] = uint8_t(row[i] + pred);
      }
      break;
    }
    default:
      break;
  }
}

// For samples smaller than a byte, packed with the leftmost pixel in the high bits. At depth 2,
// sample 5 starts at bit 10: byte 1, shifted right by 4.
inline int SampleAt(const uint8_t* row, int k, int depth) {
  int bit = k * depth;
  int shift = 8 - depth - (bit & 7);
  return (row[bit >> 3] >> shift) & ((1 << depth) - 1);
}

// Pulls decompressed bytes out of one or more consecutive IDAT chunks,
// checking each chunk's CRC as it is left.
class IdatReader {
 public:
  // The stream must stand at the chunk's first data byte, and crc must already include the type.
  // next_in points into the object's own buffer, so a reader must not be copied.
  IdatReader(TStream* stream, uint32_t size, uint32_t crc) : stream_(stream), left_(size), crc_(crc) {
    if (inflateInit(&zs_) != Z_OK) RaisePngError<EPngError>(EPNGOutMemoryText);
  }
  ~IdatReader() { inflateEnd(&zs_); }

  // Fills out with n bytes; false when the compressed data ended first.
  bool Fill(uint8_t* out, size_t n) {
    if (ended_) return false;
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(n);
    while (zs_.avail_out > 0) {
      if (zs_.avail_in == 0) {
        if (left_ == 0) {
          // The current chunk is used up but the row is not full: the next chunk has to be IDAT,
          // or this raises. A chunk of length 0 simply brings the loop back here.
          NextChunk();
          continue;
        }
        uint32_t piece = std::min<uint32_t>(left_, 65535);
        ReadExact(stream_, in_, piece);
        // The CRC covers the compressed bytes, so it is updated as they are read and not as they
        // are inflated.
        crc_ = PngUpdateCrc(crc_, in_, piece);
        left_ -= piece;
        zs_.next_in = in_;
        zs_.avail_in = piece;
      }
      int r = inflate(&zs_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        ended_ = true;
        // The stream may end exactly with the last byte wanted, which still counts as a full row.
        return zs_.avail_out == 0;
      }
      // zlib could not go on for lack of input; that is no error, the loop fetches more.
      if (r == Z_BUF_ERROR && zs_.avail_in == 0) continue;
      if (r != Z_OK) {
        throw EPNGZLIBError(AnsiString(EPNGZLIBErrorText) + "\r\n Description: " + ZLibResultDescription(r));
      }
    }
    return true;
  }

  // Runs the rest of the compressed stream through inflation, so that its
  // checksum is tested too (a damaged stream whose chunk CRCs are all
  // valid must not load as a picture), then reads what is left of the
  // current chunk into its CRC and checks it. Decompressed bytes beyond
  // the image are dropped; past a generous amount the stream is left
  // unchecked rather than inflated for ever.
  void Finish() {
    uint8_t spill[4096];
    size_t spilled = 0;
    // If the stream has not ended by now, Fill has delivered every row, so what follows can only
    // be surplus data and the checksum.
    while (!ended_ && spilled < kMaxSpill) {
      if (zs_.avail_in == 0) {
        if (left_ == 0) {
          // The stream goes on in the next chunk only when that is IDAT.
          if (!NextChunkIsIdat()) break;
          NextChunk();
          continue;
        }
        uint32_t piece = std::min<uint32_t>(left_, 65535);
        ReadExact(stream_, in_, piece);
        crc_ = PngUpdateCrc(crc_, in_, piece);
        left_ -= piece;
        zs_.next_in = in_;
        zs_.avail_in = piece;
      }
      zs_.next_out = spill;
      zs_.avail_out = sizeof(spill);
      int r = inflate(&zs_, Z_NO_FLUSH);
      spilled += sizeof(spill) - zs_.avail_out;
      if (r == Z_STREAM_END) {
        ended_ = true;
      } else if (r == Z_BUF_ERROR && zs_.avail_in == 0) {
        continue;
      } else if (r != Z_OK) {
        throw EPNGZLIBError(AnsiString(EPNGZLIBErrorText) + "\r\n Description: " + ZLibResultDescription(r));
      }
    }
    // Bytes behind the end of the compressed stream still belong to the chunk and count in its
    // CRC. Reading them also brings the stream to the CRC itself.
    while (left_ > 0) {
      uint32_t piece = std::min<uint32_t>(left_, 65535);
      ReadExact(stream_, in_, piece);
      crc_ = PngUpdateCrc(crc_, in_, piece);
      left_ -= piece;
    }
    CheckCrc();
  }

 private:
  void CheckCrc() {
    uint8_t b[4];
    ReadExact(stream_, b, 4);
    if ((crc_ ^ 0xFFFFFFFFu) != ReadBE32(b)) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
  }
  // Looks at the chunk after the current one without moving on.
  bool NextChunkIsIdat() {
    // The stream stands at the current chunk's CRC. The 12 bytes are that CRC, the next length and
    // the next type, so the type is at offset 8. The position is put back because CheckCrc has yet
    // to read the CRC.
    const int64_t at = stream_->Position();
    uint8_t head[12];
    bool idat = stream_->Read(head, 12) == 12 && std::memcmp(head + 8, "IDAT", 4) == 0;
    stream_->SetPosition(at);
    return idat;
  }
  void NextChunk() {
    CheckCrc();
    uint8_t head[8];
    ReadExact(stream_, head, 8);
    if (std::memcmp(head + 4, "IDAT", 4) != 0)
      RaisePngError<EPNGMissingMultipleIDAT>(EPNGMissingMultipleIDATText);
    uint32_t length = ReadBE32(head);
    CheckChunkFits(stream_, length);
    // Each chunk has a CRC of its own, which starts again with the type.
    crc_ = PngUpdateCrc(0xFFFFFFFFu, head + 4, 4);
    left_ = length;
  }

  static constexpr size_t kMaxSpill = 1u << 20;
  TStream* stream_;
  uint32_t left_;
  uint32_t crc_;
  bool ended_ = false;
  z_stream zs_{};
  uint8_t in_[65535];
};

}  // namespace

// Decodes the whole picture in one call: the reader runs on through the IDAT chunks that follow,
// and LoadFromStream skips further ones. Header, gamma, palette and transparency must have been
// read before. If the compressed data ends early, the rows not reached stay zero and the load
// still goes on.
bool TChunkIDAT::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  TChunkIHDR* h = OwnerHeader();
  TPNGObject* png = Owner();
  const int dibBits = h->BitmapInfo()->bmiHeader.biBitCount;
  // Grey images get an even ramp as colour table, with gamma applied there, so their pixels can be
  // stored unchanged as indices. With 16 entries, index 5 stands for level 85.
  if (h->HasPalette() && (h->ColorType == COLOR_GRAYSCALE || h->ColorType == COLOR_GRAYSCALEALPHA)) {
    int n = 1 << dibBits;
    for (int i = 0; i < n; ++i) {
      uint8_t v = png->GammaMap[static_cast<int>(std::nearbyint(double(i) * 255.0 / (n - 1)))];
      h->Colors()[i] = RGBQUAD{v, v, v, 0};
    }
  }
  CheckChunkFits(stream, size);
  uint32_t crc = PngUpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(chunkType), 4);
  int rowBytes = 0, pixelBytes = 0;
  png->RowGeometry(rowBytes, pixelBytes);
  // The reader holds a 64 KB input buffer, so it is put on the heap instead of the stack.
  auto reader = std::make_unique<IdatReader>(stream, size, crc);
  // One byte more than a row, for the filter number in front of it. The rows of interlaced passes
  // are no longer than a full row, so the same buffers serve them.
  std::vector<uint8_t> rowA(size_t(rowBytes) + 1), rowB(size_t(rowBytes) + 1);
  const uint8_t ct = h->ColorType, depth = h->BitDepth;
  const uint8_t* gamma = png->GammaMap;
  bool identityGamma = true;
  for (int i = 0; i < 256 && identityGamma; ++i) identityGamma = gamma[i] == i;
  const int width = static_cast<int>(h->Width), height = static_cast<int>(h->Height);
  // A grey or RGB key is compared with the samples as stored, at their own
  // depth: after the gamma map (or cut to 8 bits) a neighbouring colour
  // could equal it.
  uint8_t* keyMask = nullptr;
  uint32_t key[3] = {0, 0, 0};
  const int channels = ct == COLOR_RGB ? 3 : 1;
  if (ct == COLOR_GRAYSCALE || ct == COLOR_RGB) {
    if (TChunktRNS* trns = png->ChunkList->Find<TChunktRNS>(); trns && trns->DataSize() >= uint32_t(channels * 2)) {
      const uint32_t depthMask = depth == 16 ? 0xFFFFu : (1u << depth) - 1;
      uint32_t levels[3] = {0, 0, 0};
      for (int c = 0; c < channels; ++c) {
        key[c] = ReadBE16(trns->Data() + c * 2) & depthMask;
        levels[c] = TChunkIHDR::KeyLevel(key[c], depth);
      }
      // The mask is stored with the key's levels, so that CurrentKeyMask can tell later whether it
      // still fits the key.
      h->MakeKeyMask(levels);
      keyMask = h->KeyMask();
    }
  }
  // Below 8 bits only grey images get here, which have a single channel, so c plays no part in the
  // last case.
  auto storedSample = [&](const uint8_t* src, int k, int c) -> uint32_t {
    if (depth == 16) return ReadBE16(src + (k * channels + c) * 2);
    if (depth == 8) return src[k * channels + c];
    return uint32_t(SampleAt(src, k, depth));
  };
  GdiFlush();

  // Writes one unfiltered row to the DIB, the alpha plane and the key mask. Pixel k of the source
  // goes to column start + k * step, so the same code serves interlaced passes and whole rows. It
  // must not change src, which is the row above for the next Unfilter.
  auto convert = [&](const uint8_t* src, int y, int start, int step, int count) {
    uint8_t* dib = png->RowAddress(y);
    uint8_t* alpha = png->AlphaRow(y);
    switch (ct) {
      case COLOR_GRAYSCALE:
      case COLOR_PALETTE:
        if (depth == 16) {
          // Samples are stored with the high byte first, so the even offsets hold the part that is
          // kept.
          for (int k = 0, x = start; k < count; ++k, x += step) dib[x] = src[k * 2];
        } else if (depth == 8) {
          if (step == 1) std::memcpy(dib + start, src, size_t(count));
          else for (int k = 0, x = start; k < count; ++k, x += step) dib[x] = src[k];
        } else {
          for (int k = 0, x = start; k < count; ++k, x += step) {
            int v = SampleAt(src, k, depth);
            // Spreads the four levels over the 16 entries of the ramp: 3 becomes 15, which is
            // white, and 1 becomes 5, which is level 85.
            if (depth == 2 && ct == COLOR_GRAYSCALE) v *= 5;
            SetDibIndex(dib, x, dibBits, v);
          }
        }
        break;
      case COLOR_RGB: {
        const int s = depth / 8;  // byte distance between samples
        if (identityGamma && s == 1 && step == 1) {
          // The usual photograph: 8-bit samples, no gamma, every pixel of
          // the row: only the byte order changes.
          uint8_t* d = dib + start * 3;
          const uint8_t* p = src;
          for (int k = 0; k < count; ++k, d += 3, p += 3) {
            d[0] = p[2];
            d[1] = p[1];
            d[2] = p[0];
          }
          break;
        }
        for (int k = 0, x = start; k < count; ++k, x += step) {
          const uint8_t* p = src + k * 3 * s;
          uint8_t* d = dib + x * 3;
          // p[2 * s] is the first byte of the blue sample, thus its high byte when samples have 16
          // bits.
          d[0] = gamma[p[2 * s]];
          d[1] = gamma[p[s]];
          d[2] = gamma[p[0]];
        }
        break;
      }
      case COLOR_GRAYSCALEALPHA: {
        const int s = depth / 8;
        for (int k = 0, x = start; k < count; ++k, x += step) {
          dib[x] = src[k * 2 * s];
          // Alpha is a share and not a brightness, so it does not go through the gamma map, here
          // or for RGB with alpha.
          alpha[x] = src[k * 2 * s + s];
        }
        break;
      }
      case COLOR_RGBALPHA: {
        const int s = depth / 8;
        for (int k = 0, x = start; k < count; ++k, x += step) {
          const uint8_t* p = src + k * 4 * s;
          uint8_t* d = dib + x * 3;
          d[0] = gamma[p[2 * s]];
          d[1] = gamma[p[s]];
          d[2] = gamma[p[0]];
          alpha[x] = p[3 * s];
        }
        break;
      }
    }
    if (keyMask) {
      // The mask runs from the top row down, unlike the DIB, whose rows RowAddress turns round.
      uint8_t* m = keyMask + size_t(y) * size_t(width);
      for (int k = 0, x = start; k < count; ++k, x += step) {
        bool same = true;
        for (int c = 0; c < channels && same; ++c) same = storedSample(src, k, c) == key[c];
        m[x] = same;
      }
    }
  };

  auto decodePass = [&](int colStart, int colStep, int rowStart, int rowStep) -> bool {
    // Rounds up the number of columns the pass touches. With start 4 and step 8, a width of 5
    // gives 8 / 8 = 1 and a width of 4 gives 7 / 8 = 0. Without interlacing it is the full width.
    int passWidth = (width + colStep - colStart - 1) / colStep;
    int passRowBytes = RowBytesFor(ct, depth, passWidth);
    // A pass without columns has no bytes in the stream, not even filter bytes, so nothing may be
    // read for it.
    if (passRowBytes <= 0) return true;
    uint8_t* cur = rowA.data();
    uint8_t* prev = rowB.data();
    // Each pass is filtered as a picture of its own; its first row must not see the last row of
    // the pass before.
    std::memset(prev, 0, rowB.size());
    for (int y = rowStart; y < height; y += rowStep) {
      if (!reader->Fill(cur, size_t(passRowBytes) + 1)) return false;
      Unfilter(cur[0], cur + 1, prev + 1, passRowBytes, pixelBytes);
      convert(cur + 1, y, colStart, colStep, passWidth);
      // The row just decoded becomes the row above, and the older buffer is filled next.
      std::swap(cur, prev);
    }
    return true;
  };

  if (png->Interlacing == 1) {
    for (int p = 0; p < 7; ++p)
      if (!decodePass(kAdamColStart[p], kAdamColStep[p], kAdamRowStart[p], kAdamRowStep[p])) break;
  } else {
    decodePass(0, 1, 0, 1);
  }
  // Runs even when the rows ended early, since the chunk's CRC has to be checked and the stream
  // left at the next chunk.
  reader->Finish();
  return true;
}

// ---- TPNGObject: life, header queries ---------------------------------------

TPNGObject::TPNGObject() {
  ChunkList = new TPNGList(this);
  ResetGamma();
}

TPNGObject::~TPNGObject() {
  // Must come before the list is deleted, as the list is used to reach the chunks. Deleting the
  // header chunk frees the DIB.
  RemoveAllChunks();
  delete ChunkList;
  if (CachedPalette) DeleteObject(CachedPalette);
}

void TPNGObject::ResetGamma() {
  for (int i = 0; i < 256; ++i) {
    GammaMap[i] = static_cast<uint8_t>(i);
    InverseGammaMap[i] = static_cast<uint8_t>(i);
  }
}

// The gamma maps go back to identity as well; otherwise the gamma of the previous picture would
// colour the next one.
void TPNGObject::RemoveAllChunks() {
  ResetGamma();
  for (int i = 0; i < ChunkList->Count(); ++i) delete ChunkList->Item(i);
  ChunkList->SetCount(0);
}

// The header counts only as the first chunk and only when it is exactly TChunkIHDR.
bool TPNGObject::HasHeader() const {
  return ChunkList->Count() > 0 && ChunkList->Item(0) && ChunkList->Item(0)->ClassType() == TChunkIHDR::StaticClass();
}

TChunkIHDR* TPNGObject::HeaderChunk() const {
  if (!HasHeader()) RaisePngError<EPNGHeaderNotPresent>(EPNGHeaderNotPresentText);
  return static_cast<TChunkIHDR*>(ChunkList->Item(0));
}

int TPNGObject::Width() const { return HasHeader() ? static_cast<int>(HeaderChunk()->Width) : 0; }
int TPNGObject::Height() const { return HasHeader() ? static_cast<int>(HeaderChunk()->Height) : 0; }

// rowBytes is a full row without its filter byte, and pixelBytes is the distance the filters use.
// It is at least 1 for packed pixels; RGB with alpha at 16 bits gives 16 / 2 = 8. Both are 0
// without a header.
void TPNGObject::RowGeometry(int& rowBytes, int& pixelBytes) const {
  rowBytes = pixelBytes = 0;
  if (!HasHeader()) return;
  TChunkIHDR* h = HeaderChunk();
  const int64_t w = h->Width;
  const int d = h->BitDepth;
  rowBytes = RowBytesFor(h->ColorType, h->BitDepth, w);
  switch (h->ColorType) {
    case COLOR_GRAYSCALE: pixelBytes = d == 16 ? 2 : 1; break;
    case COLOR_PALETTE: pixelBytes = 1; break;
    case COLOR_RGB: pixelBytes = d * 3 / 8; break;
    case COLOR_GRAYSCALEALPHA: pixelBytes = d / 4; break;
    case COLOR_RGBALPHA: pixelBytes = d / 2; break;
  }
}

TPNGTransparencyMode TPNGObject::TransparencyKind() const {
  if (!HasHeader()) return ptmNone;
  TChunktRNS* trns = ChunkList->Find<TChunktRNS>();
  switch (HeaderChunk()->ColorType) {
    case COLOR_GRAYSCALE:
    case COLOR_RGB: return trns ? ptmBit : ptmNone;
    case COLOR_PALETTE:
      if (!trns) return ptmNone;
      return trns->BitTransparency ? ptmBit : ptmPartial;
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA: return ptmPartial;
  }
  return ptmNone;
}

// A result of 0 can mean black or no key at all; TransparencyKind tells the two apart.
TColor TPNGObject::SingleTransparentColour() const {
  if (!HasHeader()) return 0;
  TChunktRNS* trns = ChunkList->Find<TChunktRNS>();
  return trns ? trns->TransparentColor() : 0;
}

// Brings a key sample to the form in which the mask remembers it. 16-bit samples stay whole, so
// 0x1234 and 0x12FF remain different keys; smaller ones are scaled to 0 to 255, so a 1-bit 1
// becomes 255.
uint32_t TChunkIHDR::KeyLevel(uint32_t sample, int bitDepth) {
  if (bitDepth >= 16) return sample & 0xFFFF;
  if (bitDepth == 8) return sample & 0xFF;
  const uint32_t top = (1u << bitDepth) - 1;
  return (sample & top) * 255 / top;
}

// Gives the mask made while decoding only as long as the tRNS chunk still names the same key. Null
// means there is no mask that fits the current key.
uint8_t* TPNGObject::CurrentKeyMask() const {
  if (!HasHeader()) return nullptr;
  TChunkIHDR* h = HeaderChunk();
  if (!h->KeyMask() || (h->ColorType != COLOR_GRAYSCALE && h->ColorType != COLOR_RGB)) return nullptr;
  TChunktRNS* trns = ChunkList->Find<TChunktRNS>();
  const int channels = h->ColorType == COLOR_RGB ? 3 : 1;
  if (!trns || trns->DataSize() < uint32_t(channels * 2)) return nullptr;
  // The alpha table keeps the key as read or as last set; writing the
  // image changes only the chunk's data.
  for (int c = 0; c < channels; ++c) {
    const uint32_t sample = uint32_t(trns->PaletteValues[c * 2]) << 8 | trns->PaletteValues[c * 2 + 1];
    if (TChunkIHDR::KeyLevel(sample, h->BitDepth) != h->KeyMaskLevels()[c]) return nullptr;
  }
  return h->KeyMask();
}

// Rows run from the top down, one byte per pixel. Null means the colour type has no alpha plane,
// which callers must expect; a missing header raises. y is not checked.
uint8_t* TPNGObject::AlphaRow(int y) const {
  TChunkIHDR* h = HeaderChunk();
  if (h->ColorType != COLOR_GRAYSCALEALPHA && h->ColorType != COLOR_RGBALPHA) return nullptr;
  if (!h->ImageAlpha()) return nullptr;
  return h->ImageAlpha() + size_t(y) * h->Width;
}

// The DIB is bottom-up: in an image 10 rows high, y = 0 is the tenth row in memory. y must be from
// 0 to Height - 1.
uint8_t* TPNGObject::RowAddress(int y) const {
  TChunkIHDR* h = HeaderChunk();
  return h->ImageData() + size_t(int64_t(h->Height) - 1 - y) * size_t(h->BytesPerRow());
}

// ---- Reading ----------------------------------------------------------------

// A load that failed before the header made its DIB leaves a header that
// pixel access, drawing and saving cannot work on: the image is made empty
// instead, so every operation either works on an empty picture or raises.
void TPNGObject::DropHeaderWithoutImage() {
  // A header that has its DIB stays, so a picture that fails later keeps what was decoded up to
  // then.
  if (ChunkList->Count() > 0 && (!HasHeader() || !HeaderChunk()->ImageData())) RemoveAllChunks();
}

void TPNGObject::LoadFromStream(TStream* stream) {
  // The old picture goes before the signature is tested, so a stream that is not a PNG leaves the
  // image empty.
  RemoveAllChunks();
  uint8_t signature[8];
  if (stream->Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
    RaisePngError<EPNGInvalidFileHeader>(EPNGInvalidFileHeaderText);
  ChunkList->SetCount(0);
  bool hasIDAT = false;
  try {
    for (;;) {
      uint8_t lengthBytes[4];
      if (stream->Read(lengthBytes, 4) != 4) RaisePngError<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
      uint32_t length = ReadBE32(lengthBytes);
      char type[4];
      ReadExact(stream, type, 4);
      if (ChunkList->Count() == 0 && std::memcmp(type, "IHDR", 4) != 0)
        RaisePngError<EPNGIHDRNotFirst>(EPNGIHDRNotFirstText);
      // Done here as well as in ReadChunk, because skipped chunks do not reach that method.
      CheckChunkFits(stream, length);
      if (std::memcmp(type, "cHRM", 4) == 0 || (hasIDAT && std::memcmp(type, "IDAT", 4) == 0)) {
        // Passes over the data and the four bytes of CRC. Later IDAT chunks land here, since the
        // first one's ReadChunk has already decoded the picture.
        stream->Seek(int64_t(length) + 4, soCurrent);
        continue;
      }
      TChunk* chunk = CreateChunkForType(this, type);
      // Added before it is read, for two reasons: the header looks for itself at index 0, and a
      // chunk whose reading raises is already owned by the list and is freed with it.
      ChunkList->Add(chunk);
      // Bit 0x20 makes the first letter small, which marks a chunk a reader may ignore. An unknown
      // type with a capital letter is needed to show the picture, so the load stops.
      if (chunk->ClassType() == TChunk::StaticClass() && !(type[0] & 0x20))
        RaisePngError<EPNGUnknownCriticalChunk>(EPNGUnknownCriticalChunkText);
      if (!chunk->ReadChunk(stream, type, length)) break;
      // Tested after reading, so the stream is already past the chunk when it is dropped.
      if (WrongLength(chunk)) {
        ChunkList->Remove(chunk);
        delete chunk;
        continue;
      }
      if (std::memcmp(type, "IDAT", 4) == 0) hasIDAT = true;
      if (std::memcmp(type, "IEND", 4) == 0) break;
    }
  } catch (const std::bad_alloc&) {
    DropHeaderWithoutImage();
    RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
  } catch (...) {
    DropHeaderWithoutImage();
    throw;
  }
  if (!hasIDAT) RaisePngError<EPNGNoImageData>(EPNGNoImageDataText);
  // Reached only by a load that succeeded; a failed one raises without this notice.
  Changed(this);
}

// ---- Start-up ----------------------------------------------------------------

void StartPng() {
  FillRegistry();
  TPicture::RegisterFileFormat("png", "Portable Network Graphics", TPNGObject::StaticClass(),
                               [] { return static_cast<TGraphic*>(new TPNGObject()); });
}

void StopPng() {
  TPicture::UnregisterGraphicClass(TPNGObject::StaticClass());
  // Classes added through RegisterChunkClass go too. Resetting the flag lets a later start fill in
  // the built-in ones again.
  Registry().clear();
  registryFilled = false;
}

void RegisterPngUnit() {
  // Further calls do nothing, so the units are not registered twice.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterUnit("imaging.png", urPictureFormats, [] { StartPng(); }, [] { StopPng(); });
  // The skin family's chunk registry starts after the skin units.
  RegisterUnit("imaging.skinpng", urSkins + 50, [] { StartSkinPng(); }, [] { StopSkinPng(); });
}

}  // namespace kelnor

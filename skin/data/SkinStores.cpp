// Skin stores: the packed skin stream (pictures and description in one
// stream), its zlib compression, the container around a compressed skin,
// and the components that keep compressed skins.
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "SkinData.h"
#include "framework/base/Files.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

namespace {

constexpr int kContainerVersion = 2;
constexpr int kPackedVersion = 2;
constexpr int kChunk = 4096;

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }

int32_t ReadInt32(TStream* s) {
  int32_t v = 0;
  s->ReadBuffer(&v, sizeof v);
  return v;
}

void WriteInt32(TStream* s, int32_t v) { s->WriteBuffer(&v, sizeof v); }

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The whole stream from its start.
std::vector<uint8_t> AllBytes(TStream* s) {
  const int64_t size = s->Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  s->SetPosition(0);
  if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

}  // namespace

KELNOR_IMPLEMENT_SIMPLE(ESkinDecompressionError, EReadError)

// ---- Compression -----------------------------------------------------------------

void CompressSkinStream(TStream* source, TStream* dest) {
  std::vector<uint8_t> in = AllBytes(source);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw ESkinDecompressionError("Compression error");
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  uint8_t out[kChunk];
  int rc;
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    rc = deflate(&z, Z_FINISH);
    dest->WriteBuffer(out, static_cast<int64_t>(sizeof out - z.avail_out));
  } while (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0));
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw ESkinDecompressionError("Compression error");
}

void DecompressSkinStream(TStream* dest, TStream* source) {
  std::vector<uint8_t> in = AllBytes(source);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw ESkinDecompressionError("Decompression error");
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  uint8_t out[kChunk];
  int rc;
  for (;;) {
    z.next_out = out;
    z.avail_out = sizeof out;
    rc = inflate(&z, Z_NO_FLUSH);
    const int64_t produced = static_cast<int64_t>(sizeof out - z.avail_out);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    if (produced > 0) dest->WriteBuffer(out, produced);
    if (rc == Z_STREAM_END) break;
    // No more output and no more input: the data ends before the stream does.
    if (produced == 0 && z.avail_in == 0) break;
    if (rc == Z_BUF_ERROR && produced == 0) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw ESkinDecompressionError("Decompression error: the compressed skin is damaged");
}

void DecompressStoredSkin(TskCompressedStoredSkin* store, TStream* dest) {
  DecompressSkinStream(dest, store->CompressedStream());
}

// ---- BMP images in a packed stream --------------------------------------------------

void ReadPackedBitmap(TStream* stream, TBitmap* bitmap) {
  const int64_t start = stream->Position();
  const int64_t available = stream->Size() - start;
  uint8_t head[14 + 124] = {};
  if (available < 18) ReadError();
  stream->ReadBuffer(head, 18);
  if (head[0] != 'B' || head[1] != 'M') ReadError();
  const uint32_t headerSize = Le32(head + 14);
  // Only the header sizes a BMP can have; anything else is a damaged length.
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) ReadError();
  if (available < 14 + static_cast<int64_t>(headerSize)) ReadError();
  stream->ReadBuffer(head + 18, headerSize - 4);
  const uint8_t* ih = head + 14;
  int64_t width, height;
  int bpp;
  uint32_t compression = BI_RGB, sizeImage = 0, clrUsed = 0;
  if (headerSize == 12) {
    width = Le16(ih + 4);
    height = Le16(ih + 6);
    bpp = Le16(ih + 10);
  } else {
    width = static_cast<int32_t>(Le32(ih + 4));
    height = static_cast<int32_t>(Le32(ih + 8));
    bpp = Le16(ih + 14);
    compression = Le32(ih + 16);
    sizeImage = Le32(ih + 20);
    clrUsed = Le32(ih + 32);
  }
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) ReadError();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ReadError();
  const int64_t entrySize = headerSize == 12 ? 3 : 4;
  int64_t entries = bpp <= 8 ? (clrUsed ? clrUsed : (1u << bpp)) : clrUsed;
  if (entries > 65536) ReadError();
  int64_t masks = (compression == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
  const int64_t rowBytes = ((width * bpp + 31) / 32) * 4;
  // Uncompressed pixels are read row by row whatever the size field says;
  // compressed ones by the size field.
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  const int64_t pixels = rle ? static_cast<int64_t>(sizeImage) : std::max<int64_t>(sizeImage, rowBytes * height);
  const int64_t total = 14 + headerSize + masks + entries * entrySize + pixels;
  if (total > available) ReadError();
  TMemoryStream image;
  stream->SetPosition(start);
  image.CopyFrom(stream, total);
  image.SetPosition(0);
  bitmap->LoadFromStream(&image);
}

// ---- TskCompressedStoredSkin ---------------------------------------------------------

KELNOR_IMPLEMENT_SIMPLE(TskCompressedStoredSkin, TComponent)

TskCompressedStoredSkin::TskCompressedStoredSkin(TComponent* owner)
    : TComponent(owner), compressedStream_(new TMemoryStream) {}

TskCompressedStoredSkin::~TskCompressedStoredSkin() { delete compressedStream_; }

bool TskCompressedStoredSkin::Empty() const { return compressedStream_->Size() == 0; }

void TskCompressedStoredSkin::SetFileName(const AnsiString& v) {
  if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading)) {
    fileName_ = ExtractFileName(v);
    PackSkinFromIni(v);
  } else {
    fileName_ = v;
  }
}

void TskCompressedStoredSkin::SetCompressedFileName(const AnsiString& v) {
  if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading)) {
    compressedFileName_ = ExtractFileName(v);
    LoadFromCompressedFile(v);
  } else {
    compressedFileName_ = v;
  }
}

void TskCompressedStoredSkin::PackSkinFromIni(const AnsiString& fileName) {
  TStringList lines;
  lines.LoadFromFile(fileName);
  TMemIniFile ini("");
  ini.SetStrings(&lines);
  if (!IsSkinIniFile(&ini)) return;
  const AnsiString folder = ExtractFilePath(fileName);
  compressedStream_->Clear();

  TMemoryStream packed;
  WriteInt32(&packed, kPackedVersion);
  for (const char* key : {"picture", "inactivepicture", "mask", "rolluppicture", "rollupmask"}) {
    const AnsiString name = ini.ReadString("PICTURES", key, "");
    TBitmap work;
    if (!name.empty()) work.LoadFromFile(folder + name);
    const uint8_t flag = work.Empty() ? 1 : 0;
    packed.WriteBuffer(&flag, 1);
    if (flag == 0) work.SaveToStream(&packed);
  }
  TStringList names;
  ReadSkinNameList(&ini, "PICTURES", "activepictures", &names);
  WriteInt32(&packed, names.Count());
  for (int i = 0; i < names.Count(); ++i) {
    TBitmap work;
    work.LoadFromFile(folder + names.Get(i));
    work.SaveToStream(&packed);
  }
  packed.WriteString(lines.Text());
  CompressSkinStream(&packed, compressedStream_);
}

void TskCompressedStoredSkin::SaveToCompressedStream(TStream* stream) {
  WriteInt32(stream, kContainerVersion);
  WriteInt32(stream, static_cast<int32_t>(compressedStream_->Size()));
  compressedStream_->SetPosition(0);
  if (compressedStream_->Size() > 0) stream->CopyFrom(compressedStream_, compressedStream_->Size());
}

void TskCompressedStoredSkin::LoadFromCompressedStream(TStream* stream) {
  compressedStream_->Clear();
  stream->SetPosition(0);
  if (ReadInt32(stream) > 3) return;
  const int32_t n = ReadInt32(stream);
  // The length is untrusted: it must lie within what the source still holds.
  if (n < 0 || n > stream->Size() - stream->Position()) ReadError();
  if (n > 0) compressedStream_->CopyFrom(stream, n);
  compressedStream_->SetPosition(0);
}

void TskCompressedStoredSkin::LoadFromCompressedFile(const AnsiString& fileName) {
  compressedStream_->Clear();
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromCompressedStream(&file);
}

void TskCompressedStoredSkin::ReadCompressedData(TStream* stream) {
  compressedStream_->Clear();
  compressedStream_->CopyFrom(stream, 0);
  compressedStream_->SetPosition(0);
}

void TskCompressedStoredSkin::WriteCompressedData(TStream* stream) {
  compressedStream_->SetPosition(0);
  if (compressedStream_->Size() > 0) stream->CopyFrom(compressedStream_, compressedStream_->Size());
}

// ---- Skin lists --------------------------------------------------------------------------

KELNOR_IMPLEMENT_SIMPLE(TskSkinListItem, TCollectionItem)

TskSkinListItem::TskSkinListItem(TCollection* collection)
    : TCollectionItem(collection), storedSkin_(new TskCompressedStoredSkin(nullptr)) {
  name_ = "skSkin" + IntToStr(Index());
}

TskSkinListItem::~TskSkinListItem() { delete storedSkin_; }

bool TskSkinListItem::Designing() const {
  auto* items = dynamic_cast<TskSkinListItems*>(Collection());
  if (!items || !items->SkinList()) return false;
  const unsigned state = items->SkinList()->ComponentState();
  return (state & csDesigning) && !(state & csLoading);
}

void TskSkinListItem::SetFileName(const AnsiString& v) {
  if (Designing()) {
    storedSkin_->PackSkinFromIni(v);
    fileName_ = ExtractFileName(v);
  } else {
    fileName_ = v;
  }
}

void TskSkinListItem::SetCompressedFileName(const AnsiString& v) {
  if (Designing()) {
    storedSkin_->LoadFromCompressedFile(v);
    compressedFileName_ = ExtractFileName(v);
  } else {
    compressedFileName_ = v;
  }
}

KELNOR_IMPLEMENT_SIMPLE(TskSkinListItems, TOwnedCollection)

TskSkinListItems::TskSkinListItems(TskCompressedSkinList* owner)
    : TOwnedCollection(owner, TskSkinListItem::StaticClass(),
                       [](TCollection* c) -> TCollectionItem* { return new TskSkinListItem(c); }),
      skinList_(owner) {}

KELNOR_IMPLEMENT_SIMPLE(TskCompressedSkinList, TComponent)

TskCompressedSkinList::TskCompressedSkinList(TComponent* owner)
    : TComponent(owner), skins_(new TskSkinListItems(this)) {}

TskCompressedSkinList::~TskCompressedSkinList() { delete skins_; }

void TskCompressedSkinList::SetSkins(TskSkinListItems* value) { skins_->Assign(value); }

}  // namespace kelnor

// Skin stores: the packed skin stream (pictures and description in one
// stream), its zlib compression, the container around a compressed skin,
// and the components that keep compressed skins.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "SkinData.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

namespace {

// Written in front of a stored skin by SaveToCompressedStream; the loader accepts numbers up to 3.
constexpr int kContainerVersion = 2;
// First value inside the packed stream, before compression, and so independent of the container's
// number.
constexpr int kPackedVersion = 2;
// Output buffer size for deflate, and the most that one inflate call may produce.
constexpr int kChunk = 4096;

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }

// Takes four bytes in the machine's own order, matching WriteInt32; BMP fields go through Le32
// instead, which fixes the order.
int32_t ReadInt32(TStream* s) {
  int32_t v = 0;
  s->ReadBuffer(&v, sizeof v);
  return v;
}

void WriteInt32(TStream* s, int32_t v) { s->WriteBuffer(&v, sizeof v); }

// The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24 would
// not fit an int. Bytes 28 00 00 00 (hex) give 40.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The whole stream from its start.
std::vector<uint8_t> AllBytes(TStream* s) {
  const int64_t size = s->Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  // The caller's position is ignored and not restored: a non-empty stream is left at its end.
  s->SetPosition(0);
  if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

}  // namespace

// Derives from EReadError, so a handler for plain read errors also catches a damaged skin.
KELNOR_IMPLEMENT(ESkinDecompressionError, EReadError)

// ---- Compression -----------------------------------------------------------------

void CompressSkinStream(TStream* source, TStream* dest) {
  // Compresses the whole source, wherever it stands, and writes at dest's current position. An
  // empty source still yields a short, valid zlib stream.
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
    // All input is already present, so Z_FINISH is passed from the first call; Z_OK then means
    // only that the output buffer filled up and another round is due.
    rc = deflate(&z, Z_FINISH);
    // avail_out is what deflate left unused: with 96 bytes left, 4000 of the 4096 are written.
    dest->WriteBuffer(out, static_cast<int64_t>(sizeof out - z.avail_out));
  } while (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0));
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw ESkinDecompressionError("Compression error");
}

void DecompressSkinStream(TStream* dest, TStream* source) {
  // The arguments run dest, source, the reverse of CompressSkinStream. Nothing is written to dest
  // until the complete stream has inflated, so damaged data leave it untouched.
  std::vector<uint8_t> in = AllBytes(source);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw ESkinDecompressionError("Decompression error");
  // Releases zlib's state on the throwing paths as well as at the normal end.
  auto end = ScopeExit([&] { inflateEnd(&z); });
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  // The output gathers in pieces of fixed size and reaches dest in one
  // write: no doubling buffer, so memory stays at the bound and the
  // output once more.
  constexpr size_t kPiece = 1 << 20;
  std::vector<std::unique_ptr<uint8_t[]>> pieces;
  int64_t total = 0;
  int rc;
  for (;;) {
    // True at the start and whenever the last piece is exactly full, so the size limit is tested
    // once per piece of 1 MB, before the next is allocated.
    if (total % kPiece == 0) {
      // A skin never inflates this far: a store that does is refused before
      // it takes the memory.
      if (total >= kMaxPackedSkinBytes)
        throw ESkinDecompressionError("Decompression error: the compressed skin inflates beyond " +
                                      std::to_string(kMaxPackedSkinBytes >> 20) + " MB");
      pieces.emplace_back(new uint8_t[kPiece]);
    }
    const size_t used = size_t(total % kPiece);
    z.next_out = pieces.back().get() + used;
    // Capped at the rest of the piece, so that no call writes across its end: with 1000 bytes
    // left, room is 1000 and not 4096.
    z.avail_out = static_cast<uInt>(std::min<size_t>(kChunk, kPiece - used));
    const uInt room = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    const int64_t produced = static_cast<int64_t>(room - z.avail_out);
    // Z_BUF_ERROR is not fatal to zlib, it only reports a lack of progress, so the tests further
    // down decide about it.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    total += produced;
    if (rc == Z_STREAM_END) break;
    // No more output and no more input: the data ends before the stream does.
    if (produced == 0 && z.avail_in == 0) break;
    if (rc == Z_BUF_ERROR && produced == 0) break;
  }
  // Every break above ends here, and only a stream that reached its own end marker passes.
  if (rc != Z_STREAM_END) throw ESkinDecompressionError("Decompression error: the compressed skin is damaged");
  in = std::vector<uint8_t>();
  // Sized once, so a memory stream does not grow by doubling.
  if (total > 0) {
    // Output goes in at dest's current position, and content in front of it is kept.
    const int64_t at = dest->Position();
    if (dest->Size() < at + total) dest->SetSize(at + total);
    // Sets the position again, since resizing a stream may move it.
    dest->SetPosition(at);
  }
  // total now counts down what is left to write. For 2.5 MB the rounds write 1 MB, 1 MB and 0.5
  // MB, each piece being freed once written.
  for (size_t i = 0; total > 0; ++i) {
    const int64_t n = std::min<int64_t>(total, kPiece);
    dest->WriteBuffer(pieces[i].get(), n);
    pieces[i].reset();
    total -= n;
  }
}

// An empty store holds no zlib stream and therefore throws; callers that permit one must check
// Empty() first.
void DecompressStoredSkin(TskCompressedStoredSkin* store, TStream* dest) {
  DecompressSkinStream(dest, store->CompressedStream());
}

// ---- BMP images in a packed stream --------------------------------------------------

void ReadPackedBitmap(TStream* stream, TBitmap* bitmap) {
  // Reads one image from the current position and leaves the stream directly behind it, ready for
  // the next field.
  const int64_t start = stream->Position();
  const int64_t available = stream->Size() - start;
  // The image's length by the bitmap reader's own rule (masks, colour
  // table, pixel offset), so whatever it loads the packed stream frames.
  uint8_t head[14 + 124 + 16] = {};
  // 18 bytes are the 14-byte file header plus the 4-byte size that opens the info header.
  if (available < 18) ReadError();
  stream->ReadBuffer(head, 18);
  if (head[0] != 'B' || head[1] != 'M') ReadError();
  const uint32_t headerSize = Le32(head + 14);
  // 12 is the old core header; 40 to 124 spans the info header up to its version 5. The upper
  // limit also keeps the next read within head.
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) ReadError();
  // The extra 16 bytes leave room for colour masks behind the header: 14 + 40 + 16 = 70 for a
  // plain info header, or less if the stream ends sooner.
  const int64_t headBytes = std::min<int64_t>(available, 14 + headerSize + 16);
  stream->ReadBuffer(head + 18, headBytes - 18);
  TBmpLayout layout;
  try {
    layout = ParseBmpLayout(head, size_t(headBytes));
  } catch (const EInvalidGraphic&) {
    ReadError();
  }
  if (layout.FileBytes > available) ReadError();
  // The bitmap loads from a copy of exactly its own bytes, so however far its reader goes, the
  // position in the packed stream stays right.
  TMemoryStream image;
  stream->SetPosition(start);
  image.CopyFrom(stream, layout.FileBytes);
  image.SetPosition(0);
  bitmap->LoadFromStream(&image);
}

// ---- TskCompressedStoredSkin ---------------------------------------------------------

KELNOR_IMPLEMENT(TskCompressedStoredSkin, TComponent)

TskCompressedStoredSkin::TskCompressedStoredSkin(TComponent* owner)
    : TComponent(owner), compressedStream_(new TMemoryStream) {}

TskCompressedStoredSkin::~TskCompressedStoredSkin() { delete compressedStream_; }

bool TskCompressedStoredSkin::Empty() const { return compressedStream_->Size() == 0; }

// Only an edit in the designer packs the skin, and it keeps the bare file name. While loading or
// at run time the name is stored as given and no file is opened.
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
  // Returns before the store is cleared, so choosing a file that is no skin description keeps the
  // earlier skin.
  if (!IsSkinIniFile(&ini)) return;
  const AnsiString folder = ExtractFilePath(fileName);
  // From here on a picture that fails to load leaves the store empty, because the result is
  // written only at the very end.
  compressedStream_->Clear();

  TMemoryStream packed;
  WriteInt32(&packed, kPackedVersion);
  // This order is part of the format: the pictures carry no names, so a reader can tell them apart
  // only by position.
  for (const char* key : {"picture", "inactivepicture", "mask", "rolluppicture", "rollupmask"}) {
    const AnsiString name = ini.ReadString("PICTURES", key, "");
    TBitmap work;
    if (!name.empty()) work.LoadFromFile(folder + name);
    // The flag marks absence: 1 means no picture follows, 0 means a BMP comes next.
    const uint8_t flag = work.Empty() ? 1 : 0;
    packed.WriteBuffer(&flag, 1);
    if (flag == 0) work.SaveToStream(&packed);
  }
  TStringList names;
  ReadSkinNameList(&ini, "PICTURES", "activepictures", &names);
  // These pictures have a count in front and no flags. A skin without pictures thus takes 4 + 5 +
  // 4 = 13 bytes before the description text.
  WriteInt32(&packed, names.Count());
  for (int i = 0; i < names.Count(); ++i) {
    TBitmap work;
    work.LoadFromFile(folder + names.Get(i));
    work.SaveToStream(&packed);
  }
  packed.WriteString(lines.Text());
  CompressSkinStream(&packed, compressedStream_);
}

// Writes version, length and compressed bytes at the stream's current position; 1000 compressed
// bytes take 1008.
void TskCompressedStoredSkin::SaveToCompressedStream(TStream* stream) {
  WriteInt32(stream, kContainerVersion);
  WriteInt32(stream, static_cast<int32_t>(compressedStream_->Size()));
  compressedStream_->SetPosition(0);
  if (compressedStream_->Size() > 0) stream->CopyFrom(compressedStream_, compressedStream_->Size());
}

void TskCompressedStoredSkin::LoadFromCompressedStream(TStream* stream) {
  compressedStream_->Clear();
  // The container is expected at the very start of the stream, whatever the position was.
  stream->SetPosition(0);
  // A newer version is skipped without an error, and the store stays empty.
  if (ReadInt32(stream) > 3) return;
  const int32_t n = ReadInt32(stream);
  // The length is untrusted: it must lie within what the source still holds.
  if (n < 0 || n > stream->Size() - stream->Position()) ReadError();
  if (n > 0) compressedStream_->CopyFrom(stream, n);
  compressedStream_->SetPosition(0);
}

void TskCompressedStoredSkin::LoadFromCompressedFile(const AnsiString& fileName) {
  compressedStream_->Clear();
  // Other programs may read the file meanwhile but not write to it. The store is already cleared,
  // so a failed open leaves it empty.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromCompressedStream(&file);
}

void TskCompressedStoredSkin::ReadCompressedData(TStream* stream) {
  compressedStream_->Clear();
  // A count of 0 follows the TStream convention of copying the whole source. This form has neither
  // version nor length, unlike the container.
  compressedStream_->CopyFrom(stream, 0);
  compressedStream_->SetPosition(0);
}

void TskCompressedStoredSkin::WriteCompressedData(TStream* stream) {
  compressedStream_->SetPosition(0);
  if (compressedStream_->Size() > 0) stream->CopyFrom(compressedStream_, compressedStream_->Size());
}

// ---- Skin lists --------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinListItem, TCollectionItem)

TskSkinListItem::TskSkinListItem(TCollection* collection)
    : TCollectionItem(collection), storedSkin_(new TskCompressedStoredSkin(nullptr)) {
  // Index() is valid here because the base constructor has already joined the collection; the
  // first item becomes "skSkin0".
  name_ = "skSkin" + IntToStr(Index());
}

TskSkinListItem::~TskSkinListItem() { delete storedSkin_; }

// An item is no component and has no state of its own, so it asks the list that holds its
// collection. Without such a list it counts as not designing.
bool TskSkinListItem::Designing() const {
  auto* items = dynamic_cast<TskSkinListItems*>(Collection());
  if (!items || !items->SkinList()) return false;
  const unsigned state = items->SkinList()->ComponentState();
  return (state & csDesigning) && !(state & csLoading);
}

void TskSkinListItem::SetFileName(const AnsiString& v) {
  if (Designing()) {
    // Packing comes before the name is stored, so an exception leaves the item's old name in
    // place.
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

KELNOR_IMPLEMENT(TskSkinListItems, TOwnedCollection)

TskSkinListItems::TskSkinListItems(TskCompressedSkinList* owner)
    : TOwnedCollection(owner, TskSkinListItem::StaticClass(),
                       [](TCollection* c) -> TCollectionItem* { return new TskSkinListItem(c); }),
      skinList_(owner) {}

KELNOR_IMPLEMENT(TskCompressedSkinList, TComponent)

TskCompressedSkinList::TskCompressedSkinList(TComponent* owner)
    : TComponent(owner), skins_(new TskSkinListItems(this)) {}

TskCompressedSkinList::~TskCompressedSkinList() { delete skins_; }

// Goes into the existing collection, whose items find their list through it; skins_ itself is not
// replaced.
void TskCompressedSkinList::SetSkins(TskSkinListItems* value) { skins_->Assign(value); }

}  // namespace kelnor

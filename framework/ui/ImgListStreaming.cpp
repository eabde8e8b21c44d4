// Image lists in component streams.
#include "framework/base/Filer.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

// The last argument of each entry equals the initial value of its field in the class, so change
// the two together.
void TCustomImageList::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  // The size first: setting it empties the list.
  t.Int("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight, 16);
  t.Int("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth, 16);
  t.Int("AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy, 4);
  t.Int("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor, clNone);
  t.Bool("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked, true);
}

void TCustomImageList::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  // Without an ancestor list, the images are stored only when there are some.
  bool hasData = Count() > 0;
  if (auto* ancestor = dynamic_cast<TCustomImageList*>(filer->Ancestor())) {
    TMemoryStream mine, theirs;
    WriteData(&mine);
    ancestor->WriteData(&theirs);
    // Sizes are compared first, so memcmp stays within both buffers. A list emptied below an
    // ancestor with images writes just the 4-byte count 0, differs, and is still stored.
    hasData = mine.Size() != theirs.Size() ||
              std::memcmp(mine.Memory(), theirs.Memory(), static_cast<size_t>(mine.Size())) != 0;
  }
  filer->DefineBinaryProperty(
      "Bitmap", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, hasData);
}

void TCustomImageList::WriteData(TStream* stream) {
  int32_t n = Count();
  stream->WriteBuffer(&n, 4);
  for (int i = 0; i < n; ++i) {
    TIcon icon;
    GetIcon(i, &icon);
    TMemoryStream ico;
    icon.SaveToStream(&ico);
    // The length in front of each icon lets ReadData cut out exactly its bytes.
    int32_t size = static_cast<int32_t>(ico.Size());
    stream->WriteBuffer(&size, 4);
    stream->WriteBuffer(ico.Memory(), size);
  }
}

void TCustomImageList::ReadData(TStream* stream) {
  int32_t n = 0;
  stream->ReadBuffer(&n, 4);
  if (n < 0) throw EReadError("Invalid image list data");
  BeginUpdate();
  // The destructor balances BeginUpdate on every way out, including the exceptions thrown below.
  struct End {
    TCustomImageList* list;
    ~End() { list->EndUpdate(); }
  } end{this};
  // A negative count has thrown by now with the old images intact; a later error leaves the icons
  // added so far.
  Clear();
  for (int i = 0; i < n; ++i) {
    int32_t size = 0;
    stream->ReadBuffer(&size, 4);
    // Checked before SetSize, so a corrupt length cannot request more memory than the stream has
    // bytes left.
    if (size < 0 || size > stream->Size() - stream->Position()) throw EReadError("Invalid image list data");
    TMemoryStream ico;
    ico.SetSize(size);
    stream->ReadBuffer(ico.Memory(), size);
    ico.SetPosition(0);
    TIcon icon;
    icon.LoadFromStream(&ico);
    AddIcon(&icon);
  }
}

}  // namespace kelnor

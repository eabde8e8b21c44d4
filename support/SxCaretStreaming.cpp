// The caret description in component streams.
#include "framework/base/Filer.h"
#include "support/SxCaret.h"

namespace kelnor {

void TSxCaret::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  // The bitmap's own "Bitmap.Data" is read from older streams but never
  // written: "CaretBitmap" carries it.
  t.Object("Bitmap", &TSxCaret::Bitmap).Stored(false);
  t.Int("Width", &TSxCaret::Width, &TSxCaret::SetWidth, 0);
  t.Int("Height", &TSxCaret::Height, &TSxCaret::SetHeight, 0);
  t.Bool("Gray", &TSxCaret::Gray, &TSxCaret::SetGray, false);
}

void TSxCaret::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  filer->DefineBinaryProperty(
      "CaretBitmap",
      [this](TStream* s) {
        // Straight into the bitmap: the size and grey look read before it
        // stay as they were.
        bitmap_->LoadFromStream(s);
        Changed();
      },
      [this](TStream* s) { bitmap_->SaveToStream(s); }, !bitmap_->Empty());
}

}  // namespace kelnor

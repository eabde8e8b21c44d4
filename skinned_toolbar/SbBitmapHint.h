// The bitmap hint: a hint window that shows a picture the control drew for
// it, the one shared picture it shows, and the cursors of link captions and
// item drags. The shared objects live from the skin units' start to their
// stop; a control that needs them before (a test) has them made at once.
#pragma once

#include "framework/ui/Forms.h"

namespace kelnor {

// The screen's cursor number of the system hand cursor.
constexpr int crSbHandPoint = 100;
// Cursors of an item drag, from the program's resources: the item moves
// ("CZMOVE"), or goes nowhere ("CZCANCEL").
constexpr TCursor crSbItemMove = 101;
constexpr TCursor crSbItemCancel = 102;

// Shows the bitmap handed as hint data, sized to it and kept inside the
// work area of the nearest monitor; text changes are ignored.
class TBitmapHint : public THintWindow {
  KELNOR_CLASS(TBitmapHint, THintWindow)
 public:
  explicit TBitmapHint(TComponent* owner = nullptr);
  void ActivateHintData(RECT rect, const AnsiString& text, void* data) override;
  RECT CalcHintRect(int maxWidth, const AnsiString& text, void* data) override;
  TBitmap* Bitmap() const { return bitmap_; }

 protected:
  void Paint() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void CMTextChanged(TMessage& m);

 private:
  TBitmap* bitmap_ = nullptr;
};

// The picture every bitmap hint shows.
TBitmap* HintBitmap();
// Registers the hand cursor and the two item-drag cursors with the screen
// (each once; a cursor the program lacks stays the default one).
void RegisterSbCursors();
// The shared objects: made at the skin units' start, freed at their stop.
void RegisterSbSharedObjects();

}  // namespace kelnor

// Pictures in component streams.
#include "framework/base/Filer.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

void TGraphic::DefineProperties(TFiler* filer) {
  bool hasData = !Empty();
  if (auto* ancestor = dynamic_cast<TGraphic*>(filer->Ancestor())) {
    // Written when it differs from the ancestor's picture, byte for byte.
    TMemoryStream mine, theirs;
    if (!Empty()) SaveToStream(&mine);
    if (!ancestor->Empty()) ancestor->SaveToStream(&theirs);
    hasData = mine.Size() != theirs.Size() ||
              std::memcmp(mine.Memory(), theirs.Memory(), static_cast<size_t>(mine.Size())) != 0;
  }
  filer->DefineBinaryProperty(
      "Data", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, hasData);
}

}  // namespace kelnor

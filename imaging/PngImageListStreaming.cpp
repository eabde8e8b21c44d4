// The PNG image list in component streams: each entry's PNG is stored as
// "PngImage.Data" inside the PngImages collection.
#include "framework/base/Filer.h"
#include "imaging/PngImageList.h"

namespace kelnor {

void TPngImageCollectionItem::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Object("PngImage", &TPngImageCollectionItem::PngImage);
  t.String("Name", &TPngImageCollectionItem::Name, &TPngImageCollectionItem::SetName)
      .NoDefault()
      .Stored(&TPngImageCollectionItem::IsNameStored);
  t.Int("Background", &TPngImageCollectionItem::Background, &TPngImageCollectionItem::SetBackground, clBtnFace);
}

bool TPngImageCollectionItem::IsNameStored() const {
  return Name() != "PngImage" + std::to_string(Index());
}

void TPngImageList::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Bool("EnabledImages", &TPngImageList::EnabledImages, &TPngImageList::SetEnabledImages, true);
  t.Object("PngImages", &TPngImageList::PngImages);
  t.Set("PngOptions", &TPngImageList::PngOptions, &TPngImageList::SetPngOptions, pngBlendOnDisabled,
        {"pngBlendOnDisabled", "pngGrayscaleOnDisabled"});
  // Redeclared over the base's: they keep the base's place, before the
  // images, since setting a new size empties the list.
  t.Int("Width", &TCustomImageList::Width, &TPngImageList::SetWidth, 16);
  t.Int("Height", &TCustomImageList::Height, &TPngImageList::SetHeight, 16);
}

void TPngImageList::Loaded() {
  inherited::Loaded();
  RebuildImageList();
}

}  // namespace kelnor

// The skin stores in component streams: the names and the skin bytes a
// form resource keeps for a stored skin and for each item of a skin list.
#include "SkinData.h"
#include "framework/base/Filer.h"

namespace kelnor {

void TskCompressedStoredSkin::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.String("Description", &TskCompressedStoredSkin::Description, &TskCompressedStoredSkin::SetDescription);
  t.String("FileName", &TskCompressedStoredSkin::FileName, &TskCompressedStoredSkin::SetFileName);
  t.String("CompressedFileName", &TskCompressedStoredSkin::CompressedFileName,
           &TskCompressedStoredSkin::SetCompressedFileName);
}

void TskCompressedStoredSkin::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  // The compressed skin as it stands, without a container header.
  filer->DefineBinaryProperty(
      "CompressedData", [this](TStream* s) { ReadCompressedData(s); }, [this](TStream* s) { WriteCompressedData(s); },
      true);
}

void TskSkinListItem::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.String("Description", &TskSkinListItem::Description, &TskSkinListItem::SetDescription);
  t.String("FileName", &TskSkinListItem::FileName, &TskSkinListItem::SetFileName);
  t.String("CompressedFileName", &TskSkinListItem::CompressedFileName, &TskSkinListItem::SetCompressedFileName);
  t.String("Name", &TskSkinListItem::Name, &TskSkinListItem::SetName);
}

void TskSkinListItem::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  // A whole container, header included, as a skin file holds it.
  filer->DefineBinaryProperty(
      "Skin", [this](TStream* s) { ReadSkin(s); }, [this](TStream* s) { WriteSkin(s); }, true);
}

void TskCompressedSkinList::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Object("Skins", &TskCompressedSkinList::Skins);
}

}  // namespace kelnor

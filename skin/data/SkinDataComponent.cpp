// TskSkinData: one loaded skin, loaded from a compressed skin store and
// announced to every form around each load.
#include <algorithm>
#include <vector>

#include "SkinData.h"
#include "framework/base/FreedWatch.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"

namespace kelnor {

KELNOR_IMPLEMENT(TskSkinData, TComponent)

TskSkinData::TskSkinData(TComponent* owner)
    : TComponent(owner),
      Picture(new TBitmap),
      InactivePicture(new TBitmap),
      Mask(new TBitmap),
      RollUpPicture(new TBitmap),
      RollUpMask(new TBitmap),
      ActivePictures(new TObjectList(true)),
      ActivePictureNames(new TStringList),
      SkinAreas(new TObjectList(true)),
      SkinObjects(new TObjectList(true)),
      SkinControls(new TObjectList(true)),
      PopupWindow(new TskDataSkinPopupWindow),
      HintWindow(new TskDataSkinHintWindow),
      LayerFrame(new TskDataSkinLayerFrame),
      SkinColors(new TskSkinColors),
      FormInfo(new TskSkinFormInfo) {}

// The constructor creates all the helper objects, and this destructor frees them in the reverse
// order. ClearSkinObjects has to come before the deletes, because it reaches into PopupWindow,
// HintWindow, LayerFrame, SkinColors and the lists.
TskSkinData::~TskSkinData() {
  EmptySkin = true;
  ClearSkinObjects();
  delete FormInfo;
  delete SkinColors;
  delete LayerFrame;
  delete HintWindow;
  delete PopupWindow;
  delete SkinControls;
  delete SkinObjects;
  delete SkinAreas;
  delete ActivePictureNames;
  delete ActivePictures;
  delete RollUpMask;
  delete RollUpPicture;
  delete Mask;
  delete InactivePicture;
  delete Picture;
}

// ---- Properties ------------------------------------------------------------------------

void TskSkinData::SetCompressedStoredSkin(TskCompressedStoredSkin* value) {
  // Only a different store loses its free notification. Setting the same store again passes
  // through and loads the skin once more, while setting null drops the link and leaves the loaded
  // skin as it is.
  if (compressedStoredSkin_ && compressedStoredSkin_ != value) compressedStoredSkin_->RemoveFreeNotification(this);
  compressedStoredSkin_ = value;
  if (!value) return;
  value->FreeNotification(this);
  if (!Designing()) LoadPackedSkin(value);
}

void TskSkinData::SetSkinList(TskCompressedSkinList* value) {
  if (skinList_ && skinList_ != value) skinList_->RemoveFreeNotification(this);
  skinList_ = value;
  if (!value) return;
  value->FreeNotification(this);
  // An index stored before the list was known is checked here for the first time. With 3 skins, 0
  // to 2 load one; -1 or 3 loads nothing and the current skin stays.
  if (!Designing() && skinIndex_ >= 0 && skinIndex_ < value->Skins()->Count())
    LoadPackedSkin(value->Skins()->Items(skinIndex_)->StoredSkin());
}

void TskSkinData::SetSkinIndex(int value) {
  if (value == skinIndex_) return;
  // Without a list there is no range to check, so any value is kept until SetSkinList tests it.
  if (!skinList_) {
    skinIndex_ = value;
    return;
  }
  // With a list an index out of range is ignored and the old one stays in force.
  if (value < 0 || value >= skinList_->Skins()->Count()) return;
  skinIndex_ = value;
  if (!Designing()) LoadPackedSkin(skinList_->Skins()->Items(value)->StoredSkin());
}

void TskSkinData::SetResourceStrData(TskResourceStrData* value) {
  if (resourceStrData_ && resourceStrData_ != value) resourceStrData_->RemoveFreeNotification(this);
  resourceStrData_ = value;
  if (value) value->FreeNotification(this);
  if (!Designing()) BroadcastSkinMessage(WM_CHANGERESSTRDATA);
}

void TskSkinData::SetSkinnableForm(bool value) {
  if (value == skinnableForm_) return;
  skinnableForm_ = value;
  // Nothing is sent while the component is being designed or loaded; the new value is stored all
  // the same.
  if (!DesigningOrLoading()) BroadcastSkinMessage(WM_UPDATESKINNABLEFORM);
}

void TskSkinData::SetShowLayeredBorders(bool value) {
  if (value == showLayeredBorders_) return;
  showLayeredBorders_ = value;
  if (!DesigningOrLoading()) BroadcastSkinMessage(WM_UPDATELAYEREDBORDERS);
}

void TskSkinData::SetAeroBlurEnabled(bool value) {
  if (value == aeroBlurEnabled_) return;
  aeroBlurEnabled_ = value;
  if (!DesigningOrLoading()) BroadcastSkinMessage(WM_UPDATEAEROBLUR);
}

void TskSkinData::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // A linked component is going away, so the pointer to it must not be used again. The tests are
  // independent of each other, and the skin already loaded stays, as its data was read into this
  // object.
  if (component == compressedStoredSkin_) compressedStoredSkin_ = nullptr;
  if (component == resourceStrData_) resourceStrData_ = nullptr;
  if (component == skinList_) skinList_ = nullptr;
}

// ---- Lookups -------------------------------------------------------------------------------

namespace {
// Compares names in list order and returns the first match, or -1. Of two records with the same
// name the later one cannot be found this way. R must be the type stored in the list, as the cast
// is unchecked.
template <class R>
int FindByName(TObjectList* list, const AnsiString& name) {
  for (int i = 0; i < list->Count(); ++i)
    if (static_cast<R*>(list->Items(i))->RecordName == name) return i;
  return -1;
}
}  // namespace

int TskSkinData::FindSkinAreaIndex(const AnsiString& name) const { return FindByName<TskDataSkinArea>(SkinAreas, name); }
int TskSkinData::FindSkinObjectIndex(const AnsiString& name) const {
  return FindByName<TskDataSkinObject>(SkinObjects, name);
}
int TskSkinData::FindSkinControlIndex(const AnsiString& name) const {
  return FindByName<TskDataSkinControl>(SkinControls, name);
}

// Splits at the first colon: "ok:button" gives name "ok" and kind "button", and "a:b:c" gives "a"
// and "b:c". Without a colon both results are emptied, so a caller that reuses its strings in a
// loop does not see the previous entry.
void TskSkinData::SplitNameKind(const AnsiString& entry, AnsiString& name, AnsiString& kind) {
  const auto colon = entry.find(':');
  if (colon == AnsiString::npos) {
    name.clear();
    kind.clear();
    return;
  }
  name = entry.substr(0, colon);
  kind = entry.substr(colon + 1);
}

// ---- Clearing --------------------------------------------------------------------------------

void TskSkinData::ClearSkinObjects() {
  // The lists own their items, so these calls free the records and pictures. Any pointer to one of
  // them, or index into the lists, is stale afterwards.
  SkinAreas->Clear();
  SkinObjects->Clear();
  SkinControls->Clear();
  ActivePictures->Clear();
  PopupWindow->WindowPictureIndex = -1;
  HintWindow->WindowPictureIndex = -1;
  LayerFrame->PictureIndex = -1;
  ActivePictureNames->Clear();
  SkinColors->SetDefault();
}

namespace {
// The list is created on first use, so a user that is itself a static object can register whatever
// the order of initialization.
std::vector<TskSkinDataUser*>& SkinDataUsers() {
  static std::vector<TskSkinDataUser*> users;
  return users;
}
}  // namespace

TskSkinDataUser::TskSkinDataUser() { SkinDataUsers().push_back(this); }

TskSkinDataUser::~TskSkinDataUser() {
  auto& users = SkinDataUsers();
  users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

void TskSkinData::NotifySkinDataUsers(bool changed) {
  // A user may close windows, and so free other users, as it is told:
  // each is asked only while it still lives.
  const std::vector<TskSkinDataUser*> users = SkinDataUsers();
  // The loop runs over a copy, so users may come and go meanwhile. One that registers during the
  // loop is not told in this round.
  for (TskSkinDataUser* user : users) {
    const auto& now = SkinDataUsers();
    if (std::find(now.begin(), now.end(), user) == now.end()) continue;
    if (changed)
      user->SkinDataChanged(this);
    else
      user->SkinDataChanging(this);
  }
}

void TskSkinData::ClearAll() {
  // Users are told while the records still exist, so they can let go of them before they are
  // freed.
  NotifySkinDataUsers();
  ClearSkinObjects();
  // The bitmaps are emptied, not replaced, so the TBitmap pointers stay the same from one skin to
  // the next.
  for (TBitmap* b : {Picture, InactivePicture, Mask, RollUpPicture, RollUpMask}) b->Assign(nullptr);
  PictureName.clear();
  MaskName.clear();
  RollUpPictureName.clear();
  RollUpMaskName.clear();
  EmptySkin = true;
}

// ---- Broadcast --------------------------------------------------------------------------------

void TskSkinData::BroadcastSkinMessage(UINT message) {
  const WPARAM wParam = reinterpret_cast<WPARAM>(this);
  auto* ownerForm = dynamic_cast<TCustomForm*>(Owner());
  const bool ownerFirst = ownerForm && !showLayeredBorders_;
  // SendMessageA returns only when the window has handled the message, so the owner form is
  // finished before the others start.
  if (ownerFirst) SendMessageA(ownerForm->Handle(), message, wParam, 1000);
  // Windows, not objects: a form freed while an earlier one handles the
  // message leaves a handle that the system ignores.
  std::vector<HWND> windows;
  if (Screen) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (ownerFirst && form == ownerForm) continue;
      if (form->ClassName() == "TskFormLayerWindow") continue;
      windows.push_back(form->Handle());
    }
  }
  // With layered borders and a frame picture the order is turned round: forms A, B, C get the
  // message as C, B, A. LayerFrame belongs to the skin held at that moment, so the order can
  // differ before and after a load.
  if (showLayeredBorders_ && LayerFrame->PictureIndex != -1) std::reverse(windows.begin(), windows.end());
  for (HWND w : windows) SendMessageA(w, message, wParam, 1000);
}

// ---- Loading ------------------------------------------------------------------------------------

void TskSkinData::LoadPackedSkin(TskCompressedStoredSkin* store) {
  if (!store || store->Empty()) return;
  // A damaged or truncated compressed skin raises here, before anything of
  // the loaded skin is touched.
  TMemoryStream packed;
  DecompressStoredSkin(store, &packed);
  packed.SetPosition(0);

  // The flags are set before anyone is told, and the forms hear of the change before ClearAll
  // frees the old records.
  EmptySkin = true;
  SkinChangeInProgress = true;
  NotifySkinDataUsers();
  BroadcastSkinMessage(WM_BEFORECHANGESKINDATA);
  ClearAll();
  try {
    ReadPackedStream(&packed);
  } catch (...) {
    // A failure part way: no half-read skin stays behind and the change
    // does not stay open; the caller gets the error.
    ClearAll();
    SkinChangeInProgress = false;
    NotifySkinDataUsers(true);
    BroadcastSkinMessage(WM_CHANGESKINDATA);
    BroadcastSkinMessage(WM_AFTERCHANGESKINDATA);
    throw;
  }
  // A skin of a version this reader does not know stays empty; the change
  // is closed all the same so that the flag does not stay set.
  if (!EmptySkin && OnLoadData) {
    // The handler may free this skin (its users hear of that as it goes).
    const TFreedWatch self{this};
    OnLoadData(this);
    // Once this object is freed no member may be touched, so the closing messages are left out.
    if (self.Freed()) return;
  }
  NotifySkinDataUsers(true);
  BroadcastSkinMessage(WM_CHANGESKINDATA);
  // On this path forms handling WM_CHANGESKINDATA still see the change in progress, while those
  // handling WM_AFTERCHANGESKINDATA see it finished.
  SkinChangeInProgress = false;
  BroadcastSkinMessage(WM_AFTERCHANGESKINDATA);
}

// Reads version, main pictures, active pictures and then the description text, strictly in stream
// order. It expects a skin emptied by ClearAll, since an early return leaves EmptySkin as it was
// and pictures outside the version's layout are not touched.
void TskSkinData::ReadPackedStream(TStream* packed) {
  int32_t version = 0;
  packed->ReadBuffer(&version, sizeof version);
  if (version > 3) return;
  if (version < 0) version = 0;

  // The main pictures in the order of the version's layout.
  std::vector<TBitmap*> layout;
  switch (version) {
    case 0: layout = {Picture, Mask}; break;
    case 1: layout = {Picture, Mask, RollUpPicture, RollUpMask}; break;
    case 2: layout = {Picture, InactivePicture, Mask, RollUpPicture, RollUpMask}; break;
    default: layout = {Picture, InactivePicture, Mask}; break;
  }
  for (TBitmap* b : layout) {
    uint8_t flag = 0;
    packed->ReadBuffer(&flag, 1);
    // A flag other than 0 means that the picture is absent and no bitmap data follows it.
    if (flag != 0)
      b->Assign(nullptr);
    else
      ReadPackedBitmap(packed, b);
  }
  int32_t count = 0;
  packed->ReadBuffer(&count, sizeof count);
  // The limit is tested before any bitmap is created. A negative count passes and makes the loop
  // run zero times.
  if (count > kMaxSkinActivePictures)
    throw EReadError("Stream read error: a skin holds at most " + IntToStr(kMaxSkinActivePictures) +
                     " active pictures, this one " + IntToStr(count));
  for (int i = 0; i < count; ++i) {
    auto* b = new TBitmap;
    // The list owns the bitmap before it is read, so a read error does not leak it.
    ActivePictures->Add(b);
    ReadPackedBitmap(packed, b);
  }

  const int64_t rest = packed->Size() - packed->Position();
  // The size is tested before the text buffer is allocated.
  if (rest > kMaxSkinDescriptionBytes)
    throw EReadError("Stream read error: the skin description is larger than " +
                     IntToStr(int(kMaxSkinDescriptionBytes >> 20)) + " MB");
  AnsiString text(static_cast<size_t>(std::max<int64_t>(rest, 0)), '\0');
  if (rest > 0) packed->ReadBuffer(text.data(), rest);
  TStringList lines;
  lines.SetText(text);
  text = AnsiString();
  TMemIniFile ini("");
  ini.SetStrings(&lines);
  // Every count of the description together makes at most as many entries
  // as the description has lines.
  TSkinCountBudget budget(lines.Count());
  // The lines may go only now, because the budget above needed their count.
  lines.Clear();

  SkinName = ini.ReadString("VERSION", "skinname", "");
  SkinAuthor = ini.ReadString("VERSION", "skinauthor", "");
  AuthorEmail = ini.ReadString("VERSION", "authoremail", "");
  AuthorURL = ini.ReadString("VERSION", "authorurl", "");
  SkinComments = ini.ReadString("VERSION", "skincomments", "");
  PictureName = ini.ReadString("PICTURES", "picture", "");
  MaskName = ini.ReadString("PICTURES", "mask", "");
  RollUpPictureName = ini.ReadString("PICTURES", "rolluppicture", "");
  RollUpMaskName = ini.ReadString("PICTURES", "rollupmask", "");
  ReadSkinNameList(&ini, "PICTURES", "activepictures", ActivePictureNames);

  // FormInfo is given MaskName, so the PICTURES section has to be read first.
  FormInfo->LoadFromIni(&ini, MaskName);
  PopupWindow->LoadFromIni(&ini);
  LayerFrame->LoadFromIni(&ini);
  HintWindow->LoadFromIni(&ini);
  SkinColors->LoadFromIni(&ini);

  const int areas = CheckedSkinCount(ini.ReadInteger("SKINAREAS", "count", 0), "SKINAREAS", "count");
  for (int i = 0; i < areas; ++i)
    SkinAreas->Add(TskDataSkinArea::FromEntry(ini.ReadString("SKINAREAS", IntToStr(i), "")));
  AnsiString name, kind;
  const int objects = CheckedSkinCount(ini.ReadInteger("SKINOBJECTS", "count", 0), "SKINOBJECTS", "count");
  for (int i = 0; i < objects; ++i) {
    SplitNameKind(ini.ReadString("SKINOBJECTS", IntToStr(i), ""), name, kind);
    // An unknown or empty kind gives null and the entry is skipped, so SkinObjects can hold fewer
    // records than the count says.
    if (TskDataSkinObject* r = CreateSkinObjectRecord(kind, name)) {
      SkinObjects->Add(r);
      r->LoadFromIni(&ini);
    }
  }
  const int controls = CheckedSkinCount(ini.ReadInteger("SKINCONTROLS", "count", 0), "SKINCONTROLS", "count");
  for (int i = 0; i < controls; ++i) {
    SplitNameKind(ini.ReadString("SKINCONTROLS", IntToStr(i), ""), name, kind);
    if (TskDataSkinControl* r = CreateSkinControlRecord(kind, name)) {
      SkinControls->Add(r);
      r->LoadFromIni(&ini);
    }
  }
  // Set last, so a skin counts as loaded only when every part was read; LoadPackedSkin calls
  // OnLoadData on the strength of this flag.
  EmptySkin = false;
}

}  // namespace kelnor

/*
 * Keeps the process's current skin and tells the registered controls when it changes. A skin is
 * picked by name from the list, built from its class or loaded from its text, put in place of the
 * old one and then announced by a broadcast. Painters ask the manager for the kind of drawing and
 * compare its generation count to learn whether what they cached is still good. The manager is
 * made on first use, and the start-up unit makes sure that it exists and frees it at shutdown.
 */
#include "skinned_toolbar/SbSkinManager.h"

#include "skinned_toolbar/SbBitmapHint.h"

#include <algorithm>
#include <memory>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbBuiltinSkins.h"
#include "skinned_toolbar/SbColorPicker.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbShortcuts.h"
#include "skinned_toolbar/SbSkinPaint.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbSkinsList, TStringList)

TSbSkinsListEntry::TSbSkinsListEntry() : SkinText(new TStringList) {}

TSbSkinsListEntry::~TSbSkinsListEntry() {
  SkinClass = nullptr;
  delete SkinText;
}

TSbSkinsList::TSbSkinsList() = default;

// Empties the list through Delete so that each entry is freed along with its name.
TSbSkinsList::~TSbSkinsList() {
  while (Count() > 0) Delete(0);
}

void TSbSkinsList::Delete(int index) {
  // The entry goes first, because once the base class has removed the string this index leads to
  // another entry or to none.
  if (index >= 0 && index < Count()) delete SkinEntry(index);
  TStringList::Delete(index);
}

int TSbSkinsList::AddSkin(const AnsiString& name, TClass skinClass) {
  if (name.empty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), name)) return -1;
  try {
    auto entry = std::make_unique<TSbSkinsListEntry>();
    entry->SkinClass = skinClass;
    int i = AddObject(name, entry.get());
    // The list takes over the entry only after AddObject has succeeded; if that throws, the
    // unique_ptr frees the entry and the caller gets -1.
    entry.release();
    return i;
  } catch (...) {
    return -1;
  }
}

void TSbSkinsList::GetSkinNames(TStrings* target) {
  TUpdateGuard update(target);
  target->Clear();
  target->Add("Default");
  for (int i = 0; i < Count(); ++i) target->Add(Get(i));
}

TSbSkinsListEntry* TSbSkinsList::SkinEntry(int index) const {
  return static_cast<TSbSkinsListEntry*>(GetObject(index));
}

// ---- TSbSkinManager ---------------------------------------------------------------

TSbSkinManager::TSbSkinManager() : currentSkin_(new TSbSkinOptions), skinsList_(new TSbSkinsList) {}

TSbSkinManager::~TSbSkinManager() {
  delete currentSkin_;
  delete skinsList_;
}

bool TSbSkinManager::ThemesActive() const { return Seams().ThemesActive && Seams().ThemesActive(); }

TSbSkinKind TSbSkinManager::GetSkinKind() const {
  TSbSkinKind k = IsDefaultSkin() ? skkThemes : skkSkin;
  // The default skin draws with the visual styles while they are active and falls back to the
  // classic look otherwise; any other skin is used either way.
  if (k == skkThemes && !ThemesActive()) k = skkNone;
  return k;
}

void TSbSkinManager::ReplaceCurrentSkin(TSbSkinOptions* skin) {
  ++generation_;
  // Takes ownership of the new skin and frees the old one, so a pointer got earlier from
  // CurrentSkin() is dead after this call.
  delete currentSkin_;
  currentSkin_ = skin;
}

void TSbSkinManager::SelectSkin(const AnsiString& name) {
  if (SameText(name, CurrentSkinName())) return;
  if (name.empty() || SameText(name, "Default")) {
    ResetToDefaultSkin();
    return;
  }
  for (int i = 0; i < skinsList_->Count(); ++i) {
    if (!SameText(skinsList_->Get(i), name)) continue;
    TSbSkinsListEntry* e = skinsList_->SkinEntry(i);
    if (!e) return;
    if (e->SkinClass) {
      // The new skin is complete before the old one goes.
      ReplaceCurrentSkin(CreateSkinOptions(e->SkinClass));
      // CreateSkinOptions does not announce anything, so the broadcast is made here.
      BroadcastSkinChange();
    } else if (e->SkinText->Count() > 0) {
      // The empty skin has to be current before it is loaded, because LoadFromText broadcasts only
      // for the manager's current skin.
      ReplaceCurrentSkin(new TSbSkinOptions);
      currentSkin_->LoadFromText(e->SkinText);  // broadcasts
    }
    return;
  }
}

void TSbSkinManager::ResetToDefaultSkin() {
  ReplaceCurrentSkin(new TSbSkinOptions);
  BroadcastSkinChange();
}

// Receivers are held as plain pointers and are not owned; a control has to unregister before it is
// freed, or the next broadcast calls into a dead object.
void TSbSkinManager::RegisterControl(TObject* receiver) {
  if (receiver && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end())
    receivers_.push_back(receiver);
}

void TSbSkinManager::UnregisterControl(TObject* receiver) {
  auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
  if (it != receivers_.end()) receivers_.erase(it);
}

void TSbSkinManager::BroadcastSkinChange() {
  // Raised here as well as in ReplaceCurrentSkin because a skin can change in place, as when the
  // current one reloads its text. A switch therefore counts twice, so compare the count for
  // equality only.
  ++generation_;
  // The receivers as they stand when the broadcast begins. A receiver may
  // free another control while it repaints; a freed control has left the
  // list and is skipped instead of being called.
  const std::vector<TObject*> snapshot = receivers_;
  // A control that registers during the broadcast is not in the snapshot and gets no message from
  // this round.
  for (TObject* r : snapshot) {
    if (std::find(receivers_.begin(), receivers_.end(), r) == receivers_.end()) continue;
    TMessage m;
    m.Msg = SkinChangedMessage;
    r->Dispatch(m);
  }
  if (OnSkinChange) OnSkinChange(this);
}

// ---- The process's manager -----------------------------------------------------------

namespace {
TSbSkinManager* g_manager = nullptr;
}

TSbSkinManager* GetSkinManager() {
  if (!g_manager) {
    // The pointer is set before the built-in skins are added, so a nested call to GetSkinManager
    // finds this manager instead of making a second one.
    g_manager = new TSbSkinManager;
    // Every manager offers the built-in skins, whether the start-up or a
    // control reaches it first.
    RegisterBuiltinSkins(g_manager->SkinsList());
  }
  return g_manager;
}

TSbSkinOptions* CurrentSkin() { return GetSkinManager()->CurrentSkin(); }

bool IsNT6OrLater() {
  OSVERSIONINFOEXA v = Seams().OSVersion();
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 6;
}

// The skinned items' shared objects (caption font, glyph list).
void RegisterSbItemUnits();

void RegisterSkinUnits() {
  RegisterSbSharedObjects();
  RegisterSbItemUnits();
  RegisterColorPickerUnit();
  RegisterShortCutsUnit();
  RegisterUnit(
      "SbSkinManager", urSkins,
      [] {
        GetSkinManager();
        LoadGradientFill();
      },
      [] {
        FreeAndNil(g_manager);
        FreeGradientFill();
        CloseSkinThemeHandles();
      });
}

}  // namespace kelnor

// The one skin manager of the process: the current skin, the registered
// skins by name, and the controls that hear of skin changes.
#pragma once

#include <vector>

#include "framework/base/Strings.h"
#include "skinned_toolbar/SbSkinOptions.h"

namespace kelnor {

// Sent (through Dispatch, not as a window message) to every registered
// receiver after the skin changed.
constexpr UINT SkinChangedMessage = 0x87D7;

// How painters draw: the classic look, the visual-style services, or the
// current skin's table.
enum TSbSkinKind : uint8_t { skkNone, skkThemes, skkSkin };

// A registered skin: a class to make it from, or a skin text to load.
class TSbSkinsListEntry : public TObject {
 public:
  TSbSkinsListEntry();
  ~TSbSkinsListEntry() override;
  TSbSkinsListEntry(const TSbSkinsListEntry&) = delete;
  TSbSkinsListEntry& operator=(const TSbSkinsListEntry&) = delete;
  TClass SkinClass = nullptr;
  TStringList* SkinText;  // owned
};

// Registered skin names in registration order; each holds its entry.
class TSbSkinsList : public TStringList {
  KELNOR_CLASS(TSbSkinsList, TStringList)
 public:
  TSbSkinsList();
  ~TSbSkinsList() override;
  void Delete(int index) override;
  // -1 for an empty or already registered name (case ignored), or when
  // adding fails.
  int AddSkin(const AnsiString& name, TClass skinClass);
  // "Default" first, then every registered name.
  void GetSkinNames(TStrings* target);
  TSbSkinsListEntry* SkinEntry(int index) const;
};

class TSbSkinManager : public TObject {
 public:
  TSbSkinManager();
  ~TSbSkinManager() override;
  TSbSkinManager(const TSbSkinManager&) = delete;
  TSbSkinManager& operator=(const TSbSkinManager&) = delete;

  TSbSkinOptions* CurrentSkin() const { return currentSkin_; }
  TSbSkinsList* SkinsList() const { return skinsList_; }
  AnsiString CurrentSkinName() const { return currentSkin_->SkinName(); }
  // The name is "Default" exactly (letter case counts).
  bool IsDefaultSkin() const { return CurrentSkinName() == "Default"; }
  bool ThemesActive() const;
  TSbSkinKind GetSkinKind() const;
  // The current name (case ignored) does nothing; empty or "Default"
  // selects the default skin; an unknown name changes nothing.
  void SelectSkin(const AnsiString& name);
  void ResetToDefaultSkin();
  // A receiver is listed once however often it registers.
  void RegisterControl(TObject* receiver);
  void UnregisterControl(TObject* receiver);
  // Dispatches SkinChangedMessage to every receiver, in registration
  // order, then fires OnSkinChange.
  void BroadcastSkinChange();
  TNotifyEvent OnSkinChange;
  // Counts the skin changes: what a painter keeps of the skin's drawing is
  // good while the count stays the same.
  unsigned SkinGeneration() const { return generation_; }

 private:
  void ReplaceCurrentSkin(TSbSkinOptions* skin);
  TSbSkinOptions* currentSkin_;
  TSbSkinsList* skinsList_;
  std::vector<TObject*> receivers_;
  unsigned generation_ = 0;
};

// The process's manager, made on first use with the built-in skins
// registered.
TSbSkinManager* GetSkinManager();
TSbSkinOptions* CurrentSkin();
// The system is of the NT family, version 6 or later.
bool IsNT6OrLater();
// The skin unit: the manager and the gradient-fill function at start-up;
// both, and the cached theme handles, released at shutdown.
void RegisterSkinUnits();

}  // namespace kelnor

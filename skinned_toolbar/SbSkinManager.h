// The one skin manager of the process: the current skin, the registered
// skins by name, and the controls that hear of skin changes.
#pragma once

#include <vector>

#include "framework/base/Strings.h"

namespace kelnor {

// Sent (through Dispatch, not as a window message) to every registered
// receiver after the skin changed.
constexpr UINT SkinChangedMessage = 0x87D7;

enum TSbSkinKind { skkNone, skkThemes, skkSkin };

// One skin. The default skin is a plain instance named "Default".
class TSbSkinOptions : public TPersistent {
  KELNOR_CLASS(TSbSkinOptions, TPersistent)
 public:
  TSbSkinOptions() = default;
  const AnsiString& SkinName() const { return skinName_; }
  void SetSkinName(const AnsiString& v) { skinName_ = v; }

 private:
  AnsiString skinName_ = "Default";
};

class TSbSkinsListEntry : public TObject {
 public:
  TClass SkinClass = nullptr;
};

// Registered skin names in registration order; each holds its entry.
class TSbSkinsList : public TStringList {
  KELNOR_CLASS(TSbSkinsList, TStringList)
 public:
  TSbSkinsList();
  ~TSbSkinsList() override;
  void Delete(int index) override;
  // -1 for an empty or already registered name (case ignored).
  int AddSkin(const AnsiString& name, TClass skinClass);
  // "Default" first, then every registered name.
  void GetSkinNames(TStrings* target);
  TSbSkinsListEntry* SkinEntry(int index) const;
};

class TSbSkinManager : public TObject {
 public:
  TSbSkinManager();
  ~TSbSkinManager() override;
  TSbSkinOptions* CurrentSkin() const { return currentSkin_; }
  TSbSkinsList* SkinsList() const { return skinsList_; }
  AnsiString CurrentSkinName() const { return currentSkin_->SkinName(); }
  bool IsDefaultSkin() const { return CurrentSkinName() == "Default"; }
  TSbSkinKind GetSkinKind() const;
  // The current name (case ignored) does nothing; empty or "Default"
  // selects the default skin; an unknown name changes nothing.
  void SelectSkin(const AnsiString& name);
  void ResetToDefaultSkin();
  void RegisterControl(TObject* receiver);
  void UnregisterControl(TObject* receiver);
  void BroadcastSkinChange();
  TNotifyEvent OnSkinChange;

 private:
  TSbSkinOptions* currentSkin_;
  TSbSkinsList* skinsList_;
  std::vector<TObject*> receivers_;
};

// Created on first use, with the built-in skins registered.
TSbSkinManager* GetSkinManager();
TSbSkinOptions* CurrentSkin();

}  // namespace kelnor

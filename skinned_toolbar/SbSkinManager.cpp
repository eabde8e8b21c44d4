#include "skinned_toolbar/SbSkinManager.h"

#include <algorithm>
#include <memory>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSbSkinOptions, TPersistent)
KELNOR_IMPLEMENT_SIMPLE(TSbSkinsList, TStringList)

TSbSkinsList::TSbSkinsList() = default;

TSbSkinsList::~TSbSkinsList() {
  while (Count() > 0) Delete(0);
}

void TSbSkinsList::Delete(int index) {
  if (index >= 0 && index < Count()) delete SkinEntry(index);
  TStringList::Delete(index);
}

int TSbSkinsList::AddSkin(const AnsiString& name, TClass skinClass) {
  if (name.empty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), name)) return -1;
  auto entry = std::make_unique<TSbSkinsListEntry>();
  entry->SkinClass = skinClass;
  try {
    int i = AddObject(name, entry.get());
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

TSbSkinManager::TSbSkinManager() : currentSkin_(new TSbSkinOptions), skinsList_(new TSbSkinsList) {}

TSbSkinManager::~TSbSkinManager() {
  delete currentSkin_;
  delete skinsList_;
}

TSbSkinKind TSbSkinManager::GetSkinKind() const {
  // The plain look stands in for every skin until skins are drawn.
  return IsDefaultSkin() ? skkNone : skkSkin;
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
    TSbSkinOptions* skin = nullptr;
    if (e && e->SkinClass) skin = dynamic_cast<TSbSkinOptions*>(e->SkinClass->Create(nullptr));
    if (!skin) skin = new TSbSkinOptions;
    skin->SetSkinName(skinsList_->Get(i));
    delete currentSkin_;
    currentSkin_ = skin;
    BroadcastSkinChange();
    return;
  }
}

void TSbSkinManager::ResetToDefaultSkin() {
  delete currentSkin_;
  currentSkin_ = new TSbSkinOptions;
  BroadcastSkinChange();
}

void TSbSkinManager::RegisterControl(TObject* receiver) {
  if (receiver && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end())
    receivers_.push_back(receiver);
}

void TSbSkinManager::UnregisterControl(TObject* receiver) {
  auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
  if (it != receivers_.end()) receivers_.erase(it);
}

void TSbSkinManager::BroadcastSkinChange() {
  size_t n = receivers_.size();
  for (size_t i = 0; i < n && i < receivers_.size(); ++i) {
    TMessage m;
    m.Msg = SkinChangedMessage;
    receivers_[i]->Dispatch(m);
  }
  if (OnSkinChange) OnSkinChange(this);
}

TSbSkinManager* GetSkinManager() {
  static TSbSkinManager* manager = [] {
    auto* m = new TSbSkinManager;
    // The built-in skins, in their fixed order.
    static const char* const names[] = {"Aluminum",    "Athen",           "Dream",
                                        "Eos",         "Human",           "Leopard",
                                        "Xito",        "Office XP",       "Office 2003",
                                        "Office 2007 Blue", "Office 2007 Black", "Office 2007 Silver"};
    for (const char* n : names) m->SkinsList()->AddSkin(n, TSbSkinOptions::StaticClass());
    return m;
  }();
  return manager;
}

TSbSkinOptions* CurrentSkin() { return GetSkinManager()->CurrentSkin(); }

}  // namespace kelnor

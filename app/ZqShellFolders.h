// The shell's special folders by CSIDL id or name.
#pragma once

#include "framework/base/Component.h"

namespace kelnor {

KELNOR_EXCEPTION(EZqShellFolders, Exception)

// The id of a CSIDL constant given by name ("CSIDL_LOCAL_APPDATA"), compared
// without regard to case; raises EZqShellFolders for an unknown name.
int CsidlIdFromName(const AnsiString& name);

class TZqSpecialFolderInfo : public TComponent {
  KELNOR_CLASS(TZqSpecialFolderInfo, TComponent)
 public:
  explicit TZqSpecialFolderInfo(TComponent* owner = nullptr);

  int FolderID() const { return folderId_; }
  // Raises EZqShellFolders "Invalid special folder ID" for an id that is
  // not a known CSIDL constant; the same id again does nothing.
  void SetFolderID(int id);
  const AnsiString& FolderPath() const { return folderPath_; }
  const AnsiString& FolderDisplayName() const { return displayName_; }
  bool IsVirtualFolder() const { return isVirtual_; }
  bool FolderAvailable() const { return available_; }
  void RefreshFolder();

 private:
  int folderId_ = 0;
  AnsiString folderPath_;
  AnsiString displayName_;
  bool isVirtual_ = false;
  bool available_ = false;
};

}  // namespace kelnor

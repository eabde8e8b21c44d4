// One-shot ini access: open the file, read or write one value, close it.
// The functions share one module-wide instance and must not be nested.
#pragma once

#include "app/MyIniFiles.h"

namespace kelnor {

TIniFile* OpenSharedIni(const AnsiString& path);
void CloseSharedIni();

void IniReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def, AnsiString& result,
                   const AnsiString& path);
int IniReadInteger(const AnsiString& section, const AnsiString& key, int def, const AnsiString& path);
bool IniReadBool(const AnsiString& section, const AnsiString& key, bool def, const AnsiString& path);
void IniWriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value,
                    const AnsiString& path);
void IniWriteInteger(const AnsiString& section, const AnsiString& key, int value, const AnsiString& path);
void IniWriteBool(const AnsiString& section, const AnsiString& key, bool value, const AnsiString& path);

}  // namespace kelnor

/*
 * Reads or writes one ini value per call by building a fresh TIniFile from the path, using it and
 * freeing it again. Nothing is kept between calls, so a read sees what the file holds at that
 * moment and a write starts from those lines. The open instance hangs on one module-wide pointer:
 * a guard object opens it in its constructor and closes it in its destructor.
 */
#include "app/MyIniUtils.h"

namespace kelnor {

namespace {

TIniFile* SharedIni = nullptr;

// Frees the shared instance on every path, also when the call raises.
struct TSharedIniCall {
  explicit TSharedIniCall(const AnsiString& path) : ini(OpenSharedIni(path)) {}
  ~TSharedIniCall() { CloseSharedIni(); }
  TSharedIniCall(const TSharedIniCall&) = delete;
  TSharedIniCall& operator=(const TSharedIniCall&) = delete;
  TIniFile* ini;
};

}  // namespace

TIniFile* OpenSharedIni(const AnsiString& path) {
  // Frees the instance of an earlier open, so a pointer handed out before is dead from here on;
  // that is why calls must not be nested.
  CloseSharedIni();
  SharedIni = new TIniFile(path);
  return SharedIni;
}

void CloseSharedIni() { FreeAndNil(SharedIni); }

void IniReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def, AnsiString& result,
                   const AnsiString& path) {
  TSharedIniCall call(path);
  result = call.ini->ReadString(section, key, def);
}

int IniReadInteger(const AnsiString& section, const AnsiString& key, int def, const AnsiString& path) {
  TSharedIniCall call(path);
  return call.ini->ReadInteger(section, key, def);
}

bool IniReadBool(const AnsiString& section, const AnsiString& key, bool def, const AnsiString& path) {
  TSharedIniCall call(path);
  return call.ini->ReadBool(section, key, def);
}

void IniWriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value,
                    const AnsiString& path) {
  TSharedIniCall call(path);
  call.ini->WriteString(section, key, value);
}

void IniWriteInteger(const AnsiString& section, const AnsiString& key, int value, const AnsiString& path) {
  TSharedIniCall call(path);
  call.ini->WriteInteger(section, key, value);
}

void IniWriteBool(const AnsiString& section, const AnsiString& key, bool value, const AnsiString& path) {
  TSharedIniCall call(path);
  call.ini->WriteBool(section, key, value);
}

}  // namespace kelnor

/*
 * Wraps COM automation so that callers name a server, a member and plain values, while reference
 * counts and errors are dealt with here. A ProgID goes through the functions held in OleSeams() to
 * an IDispatch, which a TAutoObject takes over. Get, Set, Call and GetObject end in
 * TAutoObject::Invoke, which looks up the member's id, packs the arguments and turns a failed
 * HRESULT into an EOleSysError. The program shares OleSeams(), so replacing a function there
 * affects later connections everywhere.
 */
#include "framework/ole/OleAuto.h"

#include <oleauto.h>

#include <vector>

namespace kelnor {

KELNOR_IMPLEMENT(EOleSysError, EOleError)

void OleCheck(HRESULT hr, const AnsiString& what) {
  if (SUCCEEDED(hr)) return;
  AnsiString text = SysErrorMessage(static_cast<DWORD>(hr));
  if (text.empty()) text = "OLE error " + IntToHex(static_cast<uint32_t>(hr), 8);
  if (!what.empty()) text = what + ": " + text;
  throw EOleSysError(text, hr);
}

// ---- TOleVariant ---------------------------------------------------------------

TOleVariant::TOleVariant(bool b) {
  VariantInit(&v_);
  v_.vt = VT_BOOL;
  v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

TOleVariant::TOleVariant(int i) {
  VariantInit(&v_);
  v_.vt = VT_I4;
  v_.lVal = i;
}

TOleVariant::TOleVariant(const WideString& s) {
  VariantInit(&v_);
  v_.vt = VT_BSTR;
  // The length is passed so that characters after an embedded null are kept. An empty string still
  // yields a non-null BSTR, so null here means that memory ran out.
  v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  if (!v_.bstrVal) throw EOutOfMemory("Out of memory");
}

TOleVariant::TOleVariant(const TOleVariant& other) {
  // VariantCopy clears its target before it writes, so the target must already hold a valid type;
  // random bytes could be freed as a string or an interface.
  VariantInit(&v_);
  OleCheck(VariantCopy(&v_, const_cast<VARIANT*>(&other.v_)));
}

TOleVariant& TOleVariant::operator=(const TOleVariant& other) {
  if (this != &other) OleCheck(VariantCopy(&v_, const_cast<VARIANT*>(&other.v_)));
  return *this;
}

IDispatch* TOleVariant::AsDispatch() const {
  IDispatch* d = nullptr;
  if (v_.vt == VT_DISPATCH)
    d = v_.pdispVal;
  else if (v_.vt == (VT_DISPATCH | VT_BYREF) && v_.ppdispVal)
    d = *v_.ppdispVal;
  // The caller's reference must outlive the variant, whose clearing may release the one it holds.
  if (d) d->AddRef();
  return d;
}

// ---- TAutoObject ---------------------------------------------------------------

TAutoObject::TAutoObject(const TAutoObject& other) : dispatch_(other.dispatch_) {
  if (dispatch_) dispatch_->AddRef();
}

TAutoObject& TAutoObject::operator=(const TAutoObject& other) {
  // Taking the new reference before dropping the old one keeps self-assignment from destroying the
  // object when this holds its last reference.
  if (other.dispatch_) other.dispatch_->AddRef();
  if (dispatch_) dispatch_->Release();
  dispatch_ = other.dispatch_;
  return *this;
}

TAutoObject::~TAutoObject() {
  if (dispatch_) dispatch_->Release();
}

TOleVariant TAutoObject::Invoke(const AnsiString& name, WORD flags, const TOleVariant* args, size_t count) {
  if (!dispatch_) throw EOleError("Automation object is not connected");
  WideString wname = AnsiToWide(name);
  LPOLESTR names[1] = {wname.data()};
  DISPID id = DISPID_UNKNOWN;
  OleCheck(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), name);
  // Automation takes the arguments last to first.
  std::vector<VARIANT> reversed(count);
  // These are shallow copies: strings and interfaces still belong to args, so reversed must not be
  // cleared. Three arguments a, b, c land in reversed[2], reversed[1] and reversed[0].
  for (size_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i].Value();
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = count ? reversed.data() : nullptr;
  params.cArgs = static_cast<UINT>(count);
  // A property put must name its value argument with DISPID_PROPERTYPUT. It returns nothing, so no
  // result is asked for below.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  TOleVariant result;
  EXCEPINFO info{};
  UINT argError = 0;
  HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags,
                                 &params, (flags & DISPATCH_PROPERTYPUT) ? nullptr : &result.Value(), &info, &argError);
  // The server filled info with strings the caller must free; the description is copied before
  // that. The server's own scode is preferred to the general DISP_E_EXCEPTION.
  if (hr == DISP_E_EXCEPTION) {
    AnsiString text = info.bstrDescription ? WideToAnsi(WideString(info.bstrDescription)) : AnsiString();
    if (info.bstrSource) SysFreeString(info.bstrSource);
    if (info.bstrDescription) SysFreeString(info.bstrDescription);
    if (info.bstrHelpFile) SysFreeString(info.bstrHelpFile);
    throw EOleSysError(text.empty() ? name + ": automation error" : text, info.scode ? info.scode : hr);
  }
  OleCheck(hr, name);
  return result;
}

TOleVariant TAutoObject::Get(const AnsiString& name) { return Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, nullptr, 0); }

void TAutoObject::Set(const AnsiString& name, const TOleVariant& value) { Invoke(name, DISPATCH_PROPERTYPUT, &value, 1); }

TOleVariant TAutoObject::Call(const AnsiString& name, std::initializer_list<TOleVariant> args) {
  return Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args.begin(), args.size());
}

TAutoObject TAutoObject::GetObject(const AnsiString& name) {
  // The temporary variant is cleared at the end of this statement; the reference AsDispatch added
  // keeps the object alive.
  IDispatch* d = Get(name).AsDispatch();
  if (!d) throw EOleError(name + " is not an object");
  return TAutoObject(d);
}

// ---- Reaching a server ----------------------------------------------------------

namespace {

CLSID ClassOf(const AnsiString& progId) {
  // Nobody may have started COM on this thread yet; a second start is harmless.
  static const HRESULT started = OleInitialize(nullptr);
  (void)started;
  const WideString wid = AnsiToWide(progId);
  CLSID clsid;
  OleCheck(CLSIDFromProgID(wid.c_str(), &clsid), progId);
  return clsid;
}

IDispatch* DefaultCreate(const AnsiString& progId) {
  const CLSID clsid = ClassOf(progId);
  IDispatch* d = nullptr;
  OleCheck(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&d)),
           progId);
  return d;
}

IDispatch* DefaultConnect(const AnsiString& progId) {
  const CLSID clsid = ClassOf(progId);
  IUnknown* unknown = nullptr;
  // Nothing running, or a running object without IDispatch, is no error here: both fall through to
  // a new instance.
  if (SUCCEEDED(GetActiveObject(clsid, nullptr, &unknown)) && unknown) {
    IDispatch* d = nullptr;
    HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
    unknown->Release();
    if (SUCCEEDED(hr) && d) return d;
  }
  IDispatch* d = nullptr;
  OleCheck(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&d)),
           progId);
  return d;
}

TOleSeams MakeDefaults() {
  TOleSeams s;
  s.ConnectObject = DefaultConnect;
  s.CreateObject = DefaultCreate;
  return s;
}

}  // namespace

const TOleSeams& DefaultOleSeams() {
  static const TOleSeams defaults = MakeDefaults();
  return defaults;
}

TOleSeams& OleSeams() {
  static TOleSeams current = DefaultOleSeams();
  return current;
}

TAutoObject ConnectOleObject(const AnsiString& progId) {
  IDispatch* d = OleSeams().ConnectObject(progId);
  if (!d) throw EOleError("Cannot reach " + progId);
  return TAutoObject(d);
}

}  // namespace kelnor

namespace kelnor {

TAutoObject CreateOleObject(const AnsiString& progId) {
  // The default function raises on failure by itself; the null test serves replacements that
  // return nothing.
  IDispatch* d = OleSeams().CreateObject(progId);
  if (!d) throw EOleError("Cannot start " + progId);
  return TAutoObject(d);
}

}  // namespace kelnor

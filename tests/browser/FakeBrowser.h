// A stand-in for the browser's dispatch interface: records every call with
// its arguments and answers the ready state it is told.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "framework/base/SysUtils.h"

namespace kelnor_test {

// The document host's second UI handler interface, which the host answers.
const IID kIDocHostUIHandler2 = {0x3050f6d0, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// One reference to an interface, released at the end of the block.
template <class I>
struct Ref {
  // Filled by passing &p to a query, which overwrites it without a release, so one Ref takes one
  // query. Copying a Ref would release the same reference twice.
  I* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  I* operator->() { return p; }
};

struct TFakeCall {
  DISPID Id = 0;
  WORD Flags = 0;
  std::vector<std::string> Args;  // first to last: "s:text", "i:0", "empty", ...
};

// A document that keeps what is loaded into it.
class TFakeDocument : public IDispatch, public IPersistStreamInit {
 public:
  std::string Loaded;
  int Loads = 0;

  // IUnknown is answered through the IDispatch base so that asking for it gives one and the same
  // pointer, COM's test of identity. No reference is counted, since the counts below are fixed.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
    } else if (iid == IID_IPersistStreamInit) {
      *out = static_cast<IPersistStreamInit*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // Fixed counts: releasing never deletes, so whoever makes the document must keep it alive for as
  // long as it is in use.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  // Replaces what an earlier load left. A read at the end of the stream may still count as
  // success, so a count of zero ends the loop too: 600 bytes can come as 256, 256, 88 and then 0.
  // Appending by count keeps zero bytes in the content.
  STDMETHODIMP Load(LPSTREAM stream) override {
    ++Loads;
    Loaded.clear();
    char buf[256];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got) Loaded.append(buf, got);
    return S_OK;
  }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew() override { return S_OK; }
};

class TFakeBrowser : public IDispatch {
 public:
  IDispatch* DocumentObject = nullptr;  // none: the browser has no document
  std::vector<TFakeCall> Calls;
  int ReadyState = 4;   // READYSTATE_COMPLETE
  int ReadyStateReads = 0;

  // Gives an argument as text that tests can compare. A null BSTR reads as an empty string, as is
  // the convention. By-reference types fall to the default with their full type number: VT_BYREF |
  // VT_VARIANT gives "vt:16396".
  static std::string Describe(const VARIANT& v) {
    switch (v.vt) {
      case VT_EMPTY: return "empty";
      case VT_I4: return "i:" + std::to_string(v.lVal);
      case VT_BOOL: return v.boolVal ? "b:true" : "b:false";
      case VT_BSTR: return "s:" + kelnor::WideToAnsi(v.bstrVal ? v.bstrVal : L"");
      default: return "vt:" + std::to_string(v.vt);
    }
  }
  // Returns copies, so the result stays usable after Calls is cleared.
  std::vector<TFakeCall> CallsOf(DISPID id) const {
    std::vector<TFakeCall> out;
    for (auto& c : Calls)
      if (c.Id == id) out.push_back(c);
    return out;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // Counted apart and left out of Calls, so polling the state does not disturb the calls a test
    // expects.
    if (id == -525) {  // ReadyState
      ++ReadyStateReads;
      if (result) {
        result->vt = VT_I4;
        result->lVal = ReadyState;
      }
      return S_OK;
    }
    // Also left out of Calls. The caller gets a reference of its own, to be released with the
    // result.
    if (id == 203) {
      if (!DocumentObject) return DISP_E_MEMBERNOTFOUND;
      if (result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = DocumentObject;
        DocumentObject->AddRef();
      }
      return S_OK;
    }
    TFakeCall call{id, flags, {}};
    // IDispatch passes arguments last to first, so walking down from cArgs - 1 to 0 restores the
    // written order. Null params give no arguments.
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) call.Args.push_back(Describe(params->rgvarg[i]));
    Calls.push_back(call);
    // Any other id succeeds, with result left as the caller set it.
    return S_OK;
  }
};

}  // namespace kelnor_test

namespace kelnor_test {

// An automation object with named properties (texts or other objects).
class TFakeObject : public IDispatch {
 public:
  // A property's DISPID is its index plus 1, so entries must keep their place once an id is handed
  // out. Strings belong to this object; objects are borrowed.
  std::vector<std::pair<std::wstring, VARIANT>> Props;

  void SetText(const std::wstring& name, const std::wstring& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    Props.emplace_back(name, v);
  }
  void SetInt(const std::wstring& name, int value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    Props.emplace_back(name, v);
  }
  void SetObject(const std::wstring& name, IDispatch* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    // No reference is taken and the destructor releases none: the object must outlive this one.
    v.pdispVal = object;
    Props.emplace_back(name, v);
  }
  ~TFakeObject() {
    for (auto& p : Props)
      if (p.second.vt == VT_BSTR) SysFreeString(p.second.bstrVal);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Resolves names[0] alone, ignoring case. Of two properties with the same name the first added
  // wins.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    for (size_t i = 0; i < Props.size(); ++i)
      if (_wcsicmp(Props[i].first.c_str(), names[0]) == 0) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // Testing for ids below 1 first keeps negative ones from turning into huge values in the cast.
    if (id < 1 || static_cast<size_t>(id) > Props.size()) return DISP_E_MEMBERNOTFOUND;
    // VariantCopy clears result first, so the caller must have initialised it. It duplicates a
    // string and adds a reference to an object, so clearing the result leaves Props intact.
    return result ? VariantCopy(result, &Props[id - 1].second) : S_OK;
  }
};

}  // namespace kelnor_test

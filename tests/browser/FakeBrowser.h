// A stand-in for the browser's dispatch interface: records every call with
// its arguments and answers the ready state it is told.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "framework/base/SysUtils.h"

namespace kelnor_test {

struct TFakeCall {
  DISPID Id = 0;
  WORD Flags = 0;
  std::vector<std::string> Args;  // first to last: "s:text", "i:0", "empty", ...
};

class TFakeBrowser : public IDispatch {
 public:
  std::vector<TFakeCall> Calls;
  int ReadyState = 4;   // READYSTATE_COMPLETE
  int ReadyStateReads = 0;

  static std::string Describe(const VARIANT& v) {
    switch (v.vt) {
      case VT_EMPTY: return "empty";
      case VT_I4: return "i:" + std::to_string(v.lVal);
      case VT_BOOL: return v.boolVal ? "b:true" : "b:false";
      case VT_BSTR: return "s:" + kelnor::WideToAnsi(v.bstrVal ? v.bstrVal : L"");
      default: return "vt:" + std::to_string(v.vt);
    }
  }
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
    if (id == -525) {  // ReadyState
      ++ReadyStateReads;
      if (result) {
        result->vt = VT_I4;
        result->lVal = ReadyState;
      }
      return S_OK;
    }
    if (id == 203) return DISP_E_MEMBERNOTFOUND;  // no document
    TFakeCall call{id, flags, {}};
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) call.Args.push_back(Describe(params->rgvarg[i]));
    Calls.push_back(call);
    return S_OK;
  }
};

}  // namespace kelnor_test

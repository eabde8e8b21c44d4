// Late-bound automation: an object of an automation server found by its
// ProgID, its properties read and written and its methods called by name.
// Reaching a server goes through one replaceable hook so that tests run
// without the server and record what was asked of it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <initializer_list>

#include "framework/base/Exception.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

// A failed COM call; ErrorCode is its HRESULT.
class EOleSysError : public EOleError {
  KELNOR_CLASS(EOleSysError, EOleError)
 public:
  EOleSysError() = default;
  EOleSysError(AnsiString m, HRESULT code) : EOleError(std::move(m)), ErrorCode(code) {}
  HRESULT ErrorCode = S_OK;
};

// Raises EOleSysError for a failed HRESULT.
void OleCheck(HRESULT hr, const AnsiString& what = AnsiString());

// A VARIANT that clears itself.
class TOleVariant {
 public:
  TOleVariant() { VariantInit(&v_); }
  TOleVariant(bool b);
  TOleVariant(int i);
  TOleVariant(const WideString& s);
  TOleVariant(const AnsiString& s) : TOleVariant(AnsiToWide(s)) {}
  TOleVariant(const char* s) : TOleVariant(AnsiString(s)) {}
  TOleVariant(const TOleVariant& other);
  TOleVariant& operator=(const TOleVariant& other);
  ~TOleVariant() { VariantClear(&v_); }

  VARIANT& Value() { return v_; }
  const VARIANT& Value() const { return v_; }
  VARTYPE Type() const { return v_.vt; }
  // The value as an IDispatch (a new reference, or null when it is none).
  IDispatch* AsDispatch() const;

 private:
  VARIANT v_;
};

// An automation object held with one reference.
class TAutoObject {
 public:
  TAutoObject() = default;
  // Takes over the caller's reference.
  explicit TAutoObject(IDispatch* dispatch) : dispatch_(dispatch) {}
  TAutoObject(const TAutoObject& other);
  TAutoObject& operator=(const TAutoObject& other);
  ~TAutoObject();

  explicit operator bool() const { return dispatch_ != nullptr; }
  IDispatch* Dispatch() const { return dispatch_; }

  // Raise EOleSysError when the object lacks the member or the call fails;
  // raise EOleError on an empty object.
  TOleVariant Get(const AnsiString& name);
  void Set(const AnsiString& name, const TOleVariant& value);
  // Calls a method with positional arguments; parameters after them are left out.
  TOleVariant Call(const AnsiString& name, std::initializer_list<TOleVariant> args = {});
  // Get of a property that is itself an object.
  TAutoObject GetObject(const AnsiString& name);

 private:
  TOleVariant Invoke(const AnsiString& name, WORD flags, const TOleVariant* args, size_t count);
  IDispatch* dispatch_ = nullptr;
};

struct TOleSeams {
  // The running instance of the server's class when one runs, else a new
  // one; returns an owned reference or raises EOleSysError. The default asks
  // COM (GetActiveObject, then CoCreateInstance for a local server).
  std::function<IDispatch*(const AnsiString& progId)> ConnectObject;
  // Always a new instance of the server's class; the default asks COM
  // (CoCreateInstance).
  std::function<IDispatch*(const AnsiString& progId)> CreateObject;
};

// The hook in force and the default one.
TOleSeams& OleSeams();
const TOleSeams& DefaultOleSeams();

// Replaces the hooks for a block and restores them afterwards.
class TOleSeamGuard {
 public:
  TOleSeamGuard() : saved_(OleSeams()) {}
  ~TOleSeamGuard() { OleSeams() = saved_; }
  TOleSeamGuard(const TOleSeamGuard&) = delete;
  TOleSeamGuard& operator=(const TOleSeamGuard&) = delete;

 private:
  TOleSeams saved_;
};

// The running or a new instance of the server, through the hook.
TAutoObject ConnectOleObject(const AnsiString& progId);
// A new instance of the server, through the hook.
TAutoObject CreateOleObject(const AnsiString& progId);

}  // namespace kelnor

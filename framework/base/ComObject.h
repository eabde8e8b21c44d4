// The reference count of a COM object that the program implements: one
// AddRef and Release for all of its interfaces, and the object freed as its
// own class when the last reference goes. The class answers QueryInterface
// itself.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace kelnor {

// Derived is the implementing class, Interfaces the COM interfaces it
// implements. The count starts at initial: one for the reference its maker
// holds, zero for an object whose first reference comes from QueryInterface.
template <class Derived, class... Interfaces>
class TComObject : public Interfaces... {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(n);
  }

 protected:
  explicit TComObject(LONG initial = 1) : refs_(initial) {}
  ~TComObject() = default;
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

 private:
  LONG refs_;
};

}  // namespace kelnor

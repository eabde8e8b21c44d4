// The registry of component versions: every support unit adds a record of
// its source revision at start and removes its module's records at stop.
// One registry serves all modules of the process; its address lives in a
// small named shared-memory block guarded by a named mutex. Also the
// synchronisation objects and the named shared memory it needs.
#pragma once

#include <vector>

#include "framework/base/Exception.h"
#include "framework/base/Object.h"

namespace kelnor {

// ---- Errors -------------------------------------------------------------------------

KELNOR_EXCEPTION(EJclError, Exception)
class EJclWin32Error : public EJclError {
  KELNOR_CLASS(EJclWin32Error, EJclError)
 public:
  EJclWin32Error() = default;
  // The message, a line break and "Win32: <system message> (<code>)" for
  // the last Windows error.
  explicit EJclWin32Error(const AnsiString& message);
  DWORD LastError = 0;
  AnsiString LastErrorMsg;
};
class EJclMutexError : public EJclWin32Error {
  KELNOR_CLASS(EJclMutexError, EJclWin32Error)
 public:
  using EJclWin32Error::EJclWin32Error;
};
KELNOR_EXCEPTION(ESharedMemError, EJclError)

// ---- Synchronisation objects ----------------------------------------------------------

enum TJclWaitResult { wrAbandoned = 0, wrError = 1, wrIoCompletion = 2, wrSignaled = 3, wrTimeout = 4 };

class TJclDispatcherObject : public TObject {
  KELNOR_CLASS(TJclDispatcherObject, TObject)
 public:
  explicit TJclDispatcherObject(HANDLE handle = nullptr) : handle_(handle) {}
  ~TJclDispatcherObject() override;
  HANDLE Handle() const { return handle_; }
  TJclWaitResult WaitFor(DWORD timeout);
  TJclWaitResult WaitForever() { return WaitFor(INFINITE); }

 protected:
  HANDLE handle_;
};

class TJclMutex : public TJclDispatcherObject {
  KELNOR_CLASS(TJclMutex, TJclDispatcherObject)
 public:
  // Raises EJclMutexError when the mutex cannot be made.
  TJclMutex(SECURITY_ATTRIBUTES* attributes, bool initialOwner, const AnsiString& name);
  const AnsiString& Name() const { return name_; }
  bool Existed() const { return existed_; }
  bool Release();

 private:
  AnsiString name_;
  bool existed_ = false;
};

class TJclCriticalSection : public TObject {
  KELNOR_CLASS(TJclCriticalSection, TObject)
 public:
  TJclCriticalSection();
  ~TJclCriticalSection() override;
  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION section_;
};

// A critical section held through reference counting: AddRef enters it,
// Release leaves it (both answer 0), so a held reference holds the lock.
class TJclIntfCriticalSection : public TObject {
  KELNOR_CLASS(TJclIntfCriticalSection, TObject)
 public:
  ULONG AddRef();
  ULONG Release();
  // Only IUnknown is offered.
  HRESULT QueryInterface(REFIID iid, void** out);

 private:
  TJclCriticalSection section_;
};

// ---- Named shared memory --------------------------------------------------------------

// Maps the named block (made backed by the paging file when new) and gives
// its view; returns 0 when it was made, ERROR_ALREADY_EXISTS otherwise. A
// name mapped already in this process shares its view (counted).
DWORD OpenSharedMemory(const AnsiString& name, DWORD size, DWORD access, void*& view);
// Unmaps at the last close and clears view; false for an unknown view.
bool CloseSharedMemory(void*& view);

// ---- The registry -------------------------------------------------------------------

struct TUnitVersionInfo {
  const char* RCSfile;
  const char* Revision;
  const char* Date;
  const char* LogPath;
  const char* Extra;
  void* Data;
};

class TUnitVersion : public TObject {
  KELNOR_CLASS(TUnitVersion, TObject)
 public:
  explicit TUnitVersion(const TUnitVersionInfo* info) : info_(info) {}
  const TUnitVersionInfo* Info() const { return info_; }
  AnsiString RCSfile() const { return info_->RCSfile; }
  AnsiString Revision() const { return info_->Revision; }

 private:
  const TUnitVersionInfo* info_;
};

class TUnitVersioningModule : public TObject {
  KELNOR_CLASS(TUnitVersioningModule, TObject)
 public:
  explicit TUnitVersioningModule(HINSTANCE instance) : instance_(instance) {}
  ~TUnitVersioningModule() override;
  HINSTANCE Instance() const { return instance_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TUnitVersion* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  int IndexOfInfo(const TUnitVersionInfo* info) const;
  void Add(const TUnitVersionInfo* info);

 private:
  HINSTANCE instance_;
  std::vector<TUnitVersion*> items_;
};

// Told when a module goes away.
class TCustomUnitVersioningProvider : public TObject {
  KELNOR_CLASS(TCustomUnitVersioningProvider, TObject)
 public:
  virtual void ReleaseModuleResources(HINSTANCE instance) {}
};

class TUnitVersioning : public TObject {
  KELNOR_CLASS(TUnitVersioning, TObject)
 public:
  TUnitVersioning() = default;
  ~TUnitVersioning() override;
  // Adds the record for the module, once.
  virtual void Add(HINSTANCE instance, const TUnitVersionInfo* info);
  // Removes the module with all its records and tells the providers.
  virtual void UnregisterModule(HINSTANCE instance);
  int ModuleCount() const { return static_cast<int>(modules_.size()); }
  TUnitVersioningModule* Modules(int index) const { return modules_.at(static_cast<size_t>(index)); }
  TUnitVersioningModule* FindModule(HINSTANCE instance) const;
  // Takes the provider.
  void AddProvider(TCustomUnitVersioningProvider* provider) { providers_.push_back(provider); }

 private:
  std::vector<TUnitVersioningModule*> modules_;
  std::vector<TCustomUnitVersioningProvider*> providers_;
};

// What one module knows of the shared registry. The program has one;
// tests make more to stand for further modules of the process.
class TUnitVersioningModuleState {
 public:
  explicit TUnitVersioningModuleState(DWORD processId = GetCurrentProcessId());
  ~TUnitVersioningModuleState();
  TUnitVersioningModuleState(const TUnitVersioningModuleState&) = delete;
  TUnitVersioningModuleState& operator=(const TUnitVersioningModuleState&) = delete;

  // The registry, made or found on first use; null after Finalize.
  TUnitVersioning* Registry();
  void Register(HINSTANCE instance, const TUnitVersionInfo* info);
  void Unregister(HINSTANCE instance);
  // Lets go of the shared block and frees the registry this module made.
  void Finalize();
  bool OwnsRegistry() const { return owned_ != nullptr; }
  const AnsiString& MutexName() const { return mutexName_; }
  const AnsiString& BlockName() const { return blockName_; }

 private:
  AnsiString mutexName_, blockName_;
  TJclMutex* mutex_ = nullptr;
  void* block_ = nullptr;
  TUnitVersioning* registry_ = nullptr;
  TUnitVersioning* owned_ = nullptr;
  bool finalized_ = false;
};

void RegisterComponentVersion(HINSTANCE instance, const TUnitVersionInfo* info);
void UnregisterComponentVersion(HINSTANCE instance);
// The program's registry (null before the first registration and after stop).
TUnitVersioning* GlobalUnitVersioning();
// The records the support units register, and the start-up entries that do it.
const std::vector<const TUnitVersionInfo*>& SupportUnitVersions();
void RegisterUnitVersioningUnits();

}  // namespace kelnor

/*
 * Keeps a registry of unit version records that the modules of one process share. The registry's
 * address lies in a small named shared-memory block whose name, like that of the mutex guarding
 * it, carries the process id, because an address has meaning only inside one process. The first
 * module to find the block empty creates the registry and owns it; later ones borrow it and read
 * the address again on each access. Registration calls go through the program's module state,
 * which start-up units create and the registry's own unit finalizes. The shared-memory routines
 * count references per name under a lock of their own.
 */
#include "support/UnitVersioning.h"

#include <algorithm>
#include <objbase.h>

#include <atomic>

#include "framework/base/Guards.h"
#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"
#include "support/SysInfo.h"

namespace kelnor {

KELNOR_IMPLEMENT(EJclError, Exception)
KELNOR_IMPLEMENT(EJclWin32Error, EJclError)
KELNOR_IMPLEMENT(EJclMutexError, EJclWin32Error)
KELNOR_IMPLEMENT(ESharedMemError, EJclError)
KELNOR_IMPLEMENT(TJclDispatcherObject, TObject)
KELNOR_IMPLEMENT(TJclMutex, TJclDispatcherObject)
KELNOR_IMPLEMENT(TJclCriticalSection, TObject)
KELNOR_IMPLEMENT(TJclIntfCriticalSection, TObject)
KELNOR_IMPLEMENT(TUnitVersion, TObject)
KELNOR_IMPLEMENT(TUnitVersioningModule, TObject)
KELNOR_IMPLEMENT(TCustomUnitVersioningProvider, TObject)
KELNOR_IMPLEMENT(TUnitVersioning, TObject)

EJclWin32Error::EJclWin32Error(const AnsiString& message) {
  // Read first, because the message lookup and string building below may change the thread's last
  // error.
  LastError = GetLastError();
  LastErrorMsg = SysErrorMessage(LastError);
  SetMessage(message + "\r\n" + "Win32: " + LastErrorMsg + " (" + std::to_string(LastError) + ")");
}

// ---- Synchronisation objects ----------------------------------------------------------

TJclDispatcherObject::~TJclDispatcherObject() {
  if (handle_) CloseHandle(handle_);
}

TJclWaitResult TJclDispatcherObject::WaitFor(DWORD timeout) {
  // The wait is alertable, so it can end with wrIoCompletion without the object being signalled; a
  // caller that needs the object then has to wait again. After wrAbandoned the caller does own the
  // mutex.
  switch (WaitForSingleObjectEx(handle_, timeout, TRUE)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_ABANDONED: return wrAbandoned;
    case WAIT_IO_COMPLETION: return wrIoCompletion;
    case WAIT_TIMEOUT: return wrTimeout;
    default: return wrError;
  }
}

TJclMutex::TJclMutex(SECURITY_ATTRIBUTES* attributes, bool initialOwner, const AnsiString& name) : name_(name) {
  // An empty name makes an unnamed mutex, which cannot be shared by name.
  handle_ = CreateMutexA(attributes, initialOwner, name.empty() ? nullptr : name.c_str());
  if (!handle_) throw EJclMutexError("Failed to create mutex");
  // An existing mutex still yields a valid handle; only the last error tells the difference, so it
  // has to be read before any other call.
  existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
}

// False when the calling thread does not own the mutex.
bool TJclMutex::Release() { return ReleaseMutex(handle_) != 0; }

TJclCriticalSection::TJclCriticalSection() { InitializeCriticalSection(&section_); }
TJclCriticalSection::~TJclCriticalSection() { DeleteCriticalSection(&section_); }
void TJclCriticalSection::Enter() { EnterCriticalSection(&section_); }
void TJclCriticalSection::Leave() { LeaveCriticalSection(&section_); }

// Reference counting stands for locking here: AddRef enters the section and Release leaves it. The
// result is not a count, and the object is not freed when the calls balance.
ULONG TJclIntfCriticalSection::AddRef() {
  section_.Enter();
  return 0;
}

ULONG TJclIntfCriticalSection::Release() {
  section_.Leave();
  return 0;
}

HRESULT TJclIntfCriticalSection::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown)) {
    *out = this;
    // A successful query enters the section too, so the caller must Release the returned pointer
    // to leave it.
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// ---- Named shared memory --------------------------------------------------------------

namespace {

// One mapped block. Opening the same name again shares the view and raises RefCount.
struct TMMFEntry {
  AnsiString Name;
  HANDLE Handle;
  void* View;
  int RefCount;
  TMMFEntry* Next;
};

TMMFEntry* g_mmfList = nullptr;
std::atomic<TJclIntfCriticalSection*> g_mmfLock{nullptr};
bool g_shuttingDown = false;

// The list's lock, made on first use; when two threads make it at once the
// one that loses the exchange frees its copy.
TJclIntfCriticalSection* MMFLock() {
  TJclIntfCriticalSection* lock = g_mmfLock.load();
  if (lock || g_shuttingDown) return lock;
  auto* mine = new TJclIntfCriticalSection;
  TJclIntfCriticalSection* expected = nullptr;
  // A failed exchange stores the winner's pointer in expected, so both threads return the same
  // lock.
  if (!g_mmfLock.compare_exchange_strong(expected, mine)) {
    delete mine;
    return expected;
  }
  return mine;
}

// Holds the lock for a block, as a held interface reference would.
class TMMFLockHold {
 public:
  TMMFLockHold() : lock_(MMFLock()) {
    if (lock_) lock_->AddRef();
  }
  ~TMMFLockHold() {
    if (lock_) lock_->Release();
  }
  // A copy would leave the section a second time without having entered it.
  TMMFLockHold(const TMMFLockHold&) = delete;
  TMMFLockHold& operator=(const TMMFLockHold&) = delete;

 private:
  TJclIntfCriticalSection* lock_;
};

}  // namespace

// Returns 0 for a newly created block and ERROR_ALREADY_EXISTS for one that was there; failures
// are raised as exceptions, with view left null.
DWORD OpenSharedMemory(const AnsiString& name, DWORD size, DWORD access, void*& view) {
  view = nullptr;
  const TWindowsVersion version = ClassifyWindowsVersion();
  // The version codes are ordered, so this covers the 9x line, NT up to 4 and also wvUnknown (0).
  // Later systems accept a backslash as part of a namespace prefix.
  if (version <= wvWinNT4 && (name.empty() || name.find('\\') != AnsiString::npos))
    throw ESharedMemError("Invalid MMF name \"" + name + "\"");
  TMMFLockHold hold;
  for (TMMFEntry* e = g_mmfList; e; e = e->Next)
    if (SameText(e->Name, name)) {
      // The existing view is handed out as it is; the size and access asked for in this call play
      // no part.
      ++e->RefCount;
      view = e->View;
      return ERROR_ALREADY_EXISTS;
    }
  DWORD result = 0;
  HANDLE handle = OpenFileMappingA(access, FALSE, name.c_str());
  if (handle) {
    result = ERROR_ALREADY_EXISTS;
  } else {
    // Size 0 serves only to open an existing block, where it maps the whole of it.
    if (size == 0) throw ESharedMemError("The MMF named \"" + name + "\" cannot be created empty");
    const bool win9x = version >= wvWin95 && version <= wvWinME;
    const DWORD protect = win9x && access == FILE_MAP_COPY ? PAGE_WRITECOPY : PAGE_READWRITE;
    // The block is backed by the paging file and starts zero-filled. Registry depends on that: a
    // null address in it means that no registry exists yet.
    handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, 0, size, name.c_str());
    // Another process may have created the block since the attempt to open it, so existence is
    // checked again here.
    if (GetLastError() == ERROR_ALREADY_EXISTS) result = ERROR_ALREADY_EXISTS;
    if (!handle) RaiseLastOSError();
  }
  void* mapped = MapViewOfFile(handle, access, 0, 0, size);
  if (!mapped) {
    // Saved before CloseHandle, which could overwrite the error to be reported.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    RaiseLastOSError(error);
  }
  g_mmfList = new TMMFEntry{name, handle, mapped, 1, g_mmfList};
  view = mapped;
  return result;
}

// A null view counts as closed and gives True. A view not in the list gives False and is left
// unchanged; otherwise view is set to null, even if other references keep the block mapped.
bool CloseSharedMemory(void*& view) {
  if (!view) return true;
  TMMFLockHold hold;
  // Walking by the address of each link lets the first entry be taken out in the same way as a
  // later one.
  for (TMMFEntry** link = &g_mmfList; *link; link = &(*link)->Next) {
    TMMFEntry* e = *link;
    if (e->View != view) continue;
    if (e->RefCount < 2) {
      UnmapViewOfFile(e->View);
      CloseHandle(e->Handle);
      *link = e->Next;
      delete e;
    } else {
      --e->RefCount;
    }
    view = nullptr;
    return true;
  }
  return false;
}

// ---- The registry -------------------------------------------------------------------

TUnitVersioningModule::~TUnitVersioningModule() {
  for (TUnitVersion* v : items_) delete v;
}

// Compares addresses, not contents: two records with equal text count as different.
int TUnitVersioningModule::IndexOfInfo(const TUnitVersionInfo* info) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Info() == info) return static_cast<int>(i);
  return -1;
}

void TUnitVersioningModule::Add(const TUnitVersionInfo* info) { items_.push_back(new TUnitVersion(info)); }

TUnitVersioning::~TUnitVersioning() {
  for (TUnitVersioningModule* m : modules_) delete m;
  for (TCustomUnitVersioningProvider* p : providers_) delete p;
}

TUnitVersioningModule* TUnitVersioning::FindModule(HINSTANCE instance) const {
  for (TUnitVersioningModule* m : modules_)
    if (m->Instance() == instance) return m;
  return nullptr;
}

// The module's entry is made on its first record. Adding the same record again has no effect.
void TUnitVersioning::Add(HINSTANCE instance, const TUnitVersionInfo* info) {
  if (TUnitVersioningModule* m = FindModule(instance)) {
    if (m->IndexOfInfo(info) < 0) m->Add(info);
    return;
  }
  auto* m = new TUnitVersioningModule(instance);
  modules_.push_back(m);
  m->Add(info);
}

void TUnitVersioning::UnregisterModule(HINSTANCE instance) {
  for (size_t i = modules_.size(); i-- > 0;)
    if (modules_[i]->Instance() == instance) {
      delete modules_[i];
      modules_.erase(modules_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  // Providers are told even when the module had no entry in the registry.
  for (TCustomUnitVersioningProvider* p : providers_) p->ReleaseModuleResources(instance);
}

// ---- One module's view of the registry ------------------------------------------------

TUnitVersioningModuleState::TUnitVersioningModuleState(DWORD processId)
    : mutexName_("MutexZAZ_UnitVersioning_" + std::to_string(processId)),
      blockName_("ShmZAZ_UnitVersioning_" + std::to_string(processId)) {}

TUnitVersioningModuleState::~TUnitVersioningModuleState() { Finalize(); }

// Returns null once finalized, and also when the owner has withdrawn the shared registry since the
// last call. After such a withdrawal the next call finds registry_ null and the block empty, and
// creates a new registry that this module owns.
TUnitVersioning* TUnitVersioningModuleState::Registry() {
  if (finalized_) return nullptr;
  if (!mutex_) mutex_ = new TJclMutex(nullptr, false, mutexName_);
  mutex_->WaitForever();
  // Gives the mutex back on each way out, including an exception.
  auto release = ScopeExit([&] { mutex_->Release(); });
  if (!registry_) {
    if (!block_) {
      try {
        // The block holds one address.
        OpenSharedMemory(blockName_, sizeof(void*), FILE_MAP_ALL_ACCESS, block_);
      } catch (Exception&) {
        // Failing to open the block is not fatal; the module then goes on with a private registry
        // below.
        block_ = nullptr;
      }
    }
    if (block_) {
      auto* shared = static_cast<TUnitVersioning**>(block_);
      if (*shared) {
        registry_ = *shared;
      } else {
        owned_ = registry_ = new TUnitVersioning;
        *shared = registry_;
      }
    } else {
      // No block to share through: a registry of this module's own.
      owned_ = registry_ = new TUnitVersioning;
    }
  } else if (block_) {
    // Another module may have let go of the shared one since.
    registry_ = *static_cast<TUnitVersioning**>(block_);
  }
  return registry_;
}


void TUnitVersioningModuleState::Register(HINSTANCE instance, const TUnitVersionInfo* info) {
  if (TUnitVersioning* r = Registry()) r->Add(instance, info);
}

void TUnitVersioningModuleState::Unregister(HINSTANCE instance) {
  if (TUnitVersioning* r = Registry()) r->UnregisterModule(instance);
}

void TUnitVersioningModuleState::Finalize() {
  if (finalized_) return;
  // Set before the cleanup, so a second call does nothing and Registry hands out no more pointers.
  finalized_ = true;
  try {
    if (block_ && mutex_) {
      mutex_->WaitForever();
      auto release = ScopeExit([&] { mutex_->Release(); });
      // Only the module that made the registry takes its address away:
      // the others leave it to the modules still using it.
      auto* shared = static_cast<TUnitVersioning**>(block_);
      // The address must leave the block before the registry is deleted below; otherwise another
      // module could pick up a dangling pointer.
      if (owned_ && *shared == owned_) *shared = nullptr;
      CloseSharedMemory(block_);
    }
  } catch (...) {
    // Shutting down: nothing to report to.
  }
  // owned_ is null in a module that only borrowed the registry, so the borrowed one is not freed.
  // The mutex can go now because the scope guard above has already released it.
  delete owned_;
  owned_ = nullptr;
  registry_ = nullptr;
  delete mutex_;
  mutex_ = nullptr;
}

// ---- The program's module ---------------------------------------------------------------

namespace {

TUnitVersioningModuleState* g_programState = nullptr;
bool g_programFinalized = false;

TUnitVersioningModuleState* ProgramState() {
  // The finalized flag keeps a late call from making a new state after the stop; callers get null
  // and skip their work.
  if (!g_programState && !g_programFinalized) g_programState = new TUnitVersioningModuleState;
  return g_programState;
}

#define KELNOR_UNIT_VERSION(file) {"support/" file, "$Revision$", "$Date$", "support", "", nullptr}
// The order matters: the first entry must be the registry's own unit, and the index of the others
// sets their place in the start order.
const TUnitVersionInfo kUnitVersions[] = {
    KELNOR_UNIT_VERSION("UnitVersioning.cpp"), KELNOR_UNIT_VERSION("SysInfo.cpp"),
    KELNOR_UNIT_VERSION("StrMan.cpp"),         KELNOR_UNIT_VERSION("FileRoutines.cpp"),
    KELNOR_UNIT_VERSION("LibraryError.cpp"),   KELNOR_UNIT_VERSION("SxComponentBase.cpp"),
    KELNOR_UNIT_VERSION("SxExStdCtrls.cpp"),   KELNOR_UNIT_VERSION("SxExExtCtrls.cpp"),
    KELNOR_UNIT_VERSION("SxMemo.cpp"),         KELNOR_UNIT_VERSION("kwdMemo.cpp"),
    KELNOR_UNIT_VERSION("SxCaret.cpp"),        KELNOR_UNIT_VERSION("SxBaseDlg.cpp"),
    KELNOR_UNIT_VERSION("SxDialogs.cpp"),      KELNOR_UNIT_VERSION("SxBrowseFolder.cpp"),
    KELNOR_UNIT_VERSION("SxDragDrop.cpp"),     KELNOR_UNIT_VERSION("SxWndProcHook.cpp"),
    KELNOR_UNIT_VERSION("UtilityWindow.cpp"),  KELNOR_UNIT_VERSION("PBClipBoard.cpp"),
    KELNOR_UNIT_VERSION("WebLabel.cpp"),       KELNOR_UNIT_VERSION("RbLabel.cpp"),
    KELNOR_UNIT_VERSION("RTFLabel.cpp"),       KELNOR_UNIT_VERSION("SxSpecialImage.cpp"),
    KELNOR_UNIT_VERSION("EditAlign.cpp"),      KELNOR_UNIT_VERSION("textpanel.cpp"),
    KELNOR_UNIT_VERSION("PageControlEx.cpp"),  KELNOR_UNIT_VERSION("SxDataProvider.cpp"),
    KELNOR_UNIT_VERSION("SupportStartup.cpp"),
};
#undef KELNOR_UNIT_VERSION

}  // namespace

void RegisterComponentVersion(HINSTANCE instance, const TUnitVersionInfo* info) {
  if (TUnitVersioningModuleState* s = ProgramState()) s->Register(instance, info);
}

void UnregisterComponentVersion(HINSTANCE instance) {
  if (TUnitVersioningModuleState* s = ProgramState()) s->Unregister(instance);
}

// Does not create the state, so it gives null before the first registration and after the stop.
TUnitVersioning* GlobalUnitVersioning() { return g_programState ? g_programState->Registry() : nullptr; }

const std::vector<const TUnitVersionInfo*>& SupportUnitVersions() {
  static const std::vector<const TUnitVersionInfo*> all = [] {
    std::vector<const TUnitVersionInfo*> v;
    // These are pointers into the static table, so a unit's address stays the same and a repeated
    // registration is recognised.
    for (const TUnitVersionInfo& i : kUnitVersions) v.push_back(&i);
    return v;
  }();
  return all;
}

void RegisterUnitVersioningUnits() {
  // The registry's own unit starts first and stops last; every unit after
  // it adds its record at start and removes the program's module at stop.
  RegisterUnit(
      "support.UnitVersioning", urVersionRegistry,
      [] {
        // Lets the program's state be created again when the units are started after an earlier
        // stop.
        g_programFinalized = false;
        RegisterComponentVersion(GetModuleHandleA(nullptr), SupportUnitVersions()[0]);
      },
      [] {
        if (g_programState) g_programState->Finalize();
        delete g_programState;
        g_programState = nullptr;
        g_programFinalized = true;
      });
  const auto& all = SupportUnitVersions();
  for (size_t i = 1; i < all.size(); ++i) {
    // The 8 skips the prefix "support/": "support/SysInfo.cpp" becomes
    // "support.version.SysInfo.cpp".
    const std::string name = "support.version." + std::string(all[i]->RCSfile + 8);
    const TUnitVersionInfo* info = all[i];
    // Ranks follow the table, so index 1 starts one place after the registry. At stop, the first
    // of these units to run removes the module with all its records, and the rest find nothing
    // left to remove.
    RegisterUnit(name.c_str(), urVersionRegistry + static_cast<int>(i),
                 [info] { RegisterComponentVersion(GetModuleHandleA(nullptr), info); },
                 [] { UnregisterComponentVersion(GetModuleHandleA(nullptr)); });
  }
}

}  // namespace kelnor

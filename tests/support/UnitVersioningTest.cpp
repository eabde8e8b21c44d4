// The component-version registry: records per module, two modules sharing
// one registry through the named block, the mutex and its wait results,
// and the named shared memory with its counts and errors.
#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"
#include "support/SupportStartup.h"
#include "support/UnitVersioning.h"

using namespace kelnor;

namespace {

// The two records differ only in their file name. They live for the whole run, so the pointers
// handed to the registries stay valid.
const TUnitVersionInfo kA{"support/A.cpp", "$Revision$", "$Date$", "support", "", nullptr};
const TUnitVersionInfo kB{"support/B.cpp", "$Revision$", "$Date$", "support", "", nullptr};
// Made-up handles that only need to differ from each other.
HINSTANCE const kModule1 = reinterpret_cast<HINSTANCE>(0x10000);
HINSTANCE const kModule2 = reinterpret_cast<HINSTANCE>(0x20000);

// A distinct process id per test keeps the named objects apart.
DWORD FakeProcessId() {
  // The counter is raised before it is returned, so the first id is 0x7F000001. Tests that want
  // two states to share a registry call this once and pass the same id to both.
  static DWORD next = 0x7F000000;
  return ++next;
}

// Notes every module handle it is asked to release, in order and with repeats. The vector belongs
// to the test.
class CountingProvider : public TCustomUnitVersioningProvider {
 public:
  explicit CountingProvider(std::vector<HINSTANCE>* seen) : seen_(seen) {}
  void ReleaseModuleResources(HINSTANCE instance) override { seen_->push_back(instance); }

 private:
  std::vector<HINSTANCE>* seen_;
};

}  // namespace

TEST(UnitVersioning, RecordsPerModule) {
  TUnitVersioning r;
  std::vector<HINSTANCE> released;
  r.AddProvider(new CountingProvider(&released));
  struct Step {
    HINSTANCE module;
    const TUnitVersionInfo* info;
    // Both counts are the expected totals after the step, with the second one always read from
    // module 0. The last row therefore stays at 2 records although kB's neighbour kA is added to
    // another module.
    int modules, recordsOfFirst;
  } steps[] = {
      {kModule1, &kA, 1, 1},
      {kModule1, &kA, 1, 1},  // the same record once
      {kModule1, &kB, 1, 2},
      {kModule2, &kA, 2, 2},
  };
  for (const Step& s : steps) {
    r.Add(s.module, s.info);
    EXPECT_EQ(r.ModuleCount(), s.modules);
    EXPECT_EQ(r.Modules(0)->Count(), s.recordsOfFirst);
  }
  // Records keep the order in which they were added, so index 1 is the second one.
  EXPECT_EQ(r.Modules(0)->Items(1)->RCSfile(), "support/B.cpp");
  r.UnregisterModule(kModule1);
  ASSERT_EQ(r.ModuleCount(), 1);
  // Removing the first module moves the next one up to index 0; indexes are not stable across
  // UnregisterModule.
  EXPECT_EQ(r.Modules(0)->Instance(), kModule2);
  r.UnregisterModule(kModule1);  // finds nothing
  EXPECT_EQ(r.ModuleCount(), 1);
  // The handle appears twice: providers are told about every unregistering, even when the registry
  // holds no such module.
  EXPECT_EQ(released, (std::vector<HINSTANCE>{kModule1, kModule1}));
}

TEST(UnitVersioning, ModulesOfOneProcessShareTheRegistry) {
  // The process id forms the names of the mutex and the block, so two states with the same id act
  // like two modules of one process.
  const DWORD pid = FakeProcessId();
  auto first = std::make_unique<TUnitVersioningModuleState>(pid);
  auto second = std::make_unique<TUnitVersioningModuleState>(pid);
  // The first state to register makes the registry and owns it; the second finds its address in
  // the block.
  first->Register(kModule1, &kA);
  second->Register(kModule2, &kB);
  ASSERT_NE(first->Registry(), nullptr);
  EXPECT_EQ(first->Registry(), second->Registry());
  EXPECT_TRUE(first->OwnsRegistry());
  EXPECT_FALSE(second->OwnsRegistry());
  EXPECT_EQ(first->Registry()->ModuleCount(), 2);
  EXPECT_EQ(first->MutexName(), "MutexZAZ_UnitVersioning_" + std::to_string(pid));
  EXPECT_EQ(first->BlockName(), "ShmZAZ_UnitVersioning_" + std::to_string(pid));

  // A module that did not make it leaves the registry to the others.
  second->Finalize();
  EXPECT_EQ(second->Registry(), nullptr);
  // Finalize on a user doesn't remove its records: both modules are still listed. Taking a module
  // out needs a separate Unregister.
  EXPECT_EQ(first->Registry()->ModuleCount(), 2);

  // The maker frees it; a module that comes later starts a new one.
  first->Finalize();
  EXPECT_EQ(first->Registry(), nullptr);
  // A finalized state stays finished and must not make a new registry, which would have no one
  // left to free it.
  first->Register(kModule1, &kA);  // does nothing after the end
  TUnitVersioningModuleState third(pid);
  ASSERT_NE(third.Registry(), nullptr);
  EXPECT_TRUE(third.OwnsRegistry());
  // The same id gives the same names, yet the count is 0, so nothing of the freed registry is
  // carried over.
  EXPECT_EQ(third.Registry()->ModuleCount(), 0);
}

TEST(UnitVersioning, OtherModulesForgetARegistryItsMakerFreed) {
  const DWORD pid = FakeProcessId();
  // Creating a state makes no registry yet. Despite the variable names, the one called user
  // registers first and so becomes the owner.
  TUnitVersioningModuleState maker(pid), user(pid);
  user.Register(kModule2, &kA);
  ASSERT_TRUE(user.OwnsRegistry());
  maker.Register(kModule1, &kB);
  EXPECT_EQ(maker.Registry(), user.Registry());
  user.Finalize();
  // The state had already used this address, so it has to notice that the owner freed it. It
  // answers null, and the Unregister below must cope with that.
  EXPECT_EQ(maker.Registry(), nullptr) << "the freed registry is not used";
  EXPECT_NO_THROW(maker.Unregister(kModule1));
}

TEST(UnitVersioning, SupportUnitsRegisterAtStartUp) {
  RegisterSupportUnits();
  StartUnits();
  TUnitVersioning* r = GlobalUnitVersioning();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->ModuleCount(), 1);
  TUnitVersioningModule* m = r->Modules(0);
  EXPECT_EQ(m->Instance(), GetModuleHandleA(nullptr));
  // The number of support units that carry a version record. It has to change here when such a
  // unit is added or removed.
  EXPECT_EQ(m->Count(), 27);
  EXPECT_EQ(static_cast<int>(SupportUnitVersions().size()), 27);
  // The block of this process holds the registry's address.
  void* view = nullptr;
  // The block already exists, so this opening returns ERROR_ALREADY_EXISTS along with a valid
  // view. That is the normal answer, not a failure.
  EXPECT_EQ(OpenSharedMemory("ShmZAZ_UnitVersioning_" + std::to_string(GetCurrentProcessId()), sizeof(void*),
                             FILE_MAP_ALL_ACCESS, view),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(*static_cast<TUnitVersioning**>(view), r);
  // Gives back the extra opening made here, so that StopUnits finds the count it expects.
  EXPECT_TRUE(CloseSharedMemory(view));
  StopUnits();
  EXPECT_EQ(GlobalUnitVersioning(), nullptr);
}

TEST(UnitVersioning, MutexCreationAndWaits) {
  const AnsiString name = "KelnorTestMutex_" + std::to_string(GetCurrentProcessId());
  TJclMutex a(nullptr, false, name);
  EXPECT_FALSE(a.Existed());
  TJclMutex b(nullptr, false, name);
  EXPECT_TRUE(b.Existed());
  // This thread now owns the mutex, which the timeout check below relies on.
  EXPECT_EQ(a.WaitFor(0), wrSignaled);
  // Held here: another thread times out.
  TJclWaitResult other = wrError;
  // The wait needs its own thread: a Windows mutex lets its owner enter again, so a wait through b
  // on this thread would succeed at once. Joining first makes the result safe to read.
  std::thread([&] { other = b.WaitFor(10); }).join();
  EXPECT_EQ(other, wrTimeout);
  EXPECT_TRUE(a.Release());
  // A thread that ends holding it leaves it abandoned.
  std::thread([&] { b.WaitFor(0); }).join();
  // An abandoned mutex still passes to the waiting thread, so this wait has to be matched by a
  // Release like any other.
  EXPECT_EQ(a.WaitFor(0), wrAbandoned);
  a.Release();

  // A name taken by another kind of object cannot be a mutex.
  const AnsiString taken = "KelnorTestEvent_" + std::to_string(GetCurrentProcessId());
  // Events and mutexes share one set of names. The event stays open until the end of the test,
  // which keeps the name taken.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, taken.c_str());
  try {
    TJclMutex m(nullptr, false, taken);
    // ADD_FAILURE doesn't leave the test, so the event is still closed below.
    ADD_FAILURE() << "no error";
  } catch (const EJclMutexError& e) {
    EXPECT_EQ(e.LastError, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The message joins a fixed text, a line break, the system's own text and the code, 6 for
    // ERROR_INVALID_HANDLE. Comparing with LastErrorMsg keeps the test independent of the system
    // language.
    EXPECT_EQ(e.Message(), "Failed to create mutex\r\nWin32: " + e.LastErrorMsg + " (6)");
  }
  CloseHandle(ev);
}

TEST(UnitVersioning, InterfaceLockAnswers) {
  TJclIntfCriticalSection cs;
  // Starts non-null to show that a refused interface clears the pointer, as COM requires.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(cs.QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(cs.QueryInterface(IID_IUnknown, &out), S_OK);
  // AddRef and Release return 0 and keep no count. The object lives on the stack here and is used
  // again after Release, so its lifetime can't depend on references.
  EXPECT_EQ(cs.Release(), 0u);
  EXPECT_EQ(cs.AddRef(), 0u);
  EXPECT_EQ(cs.Release(), 0u);
}

TEST(SharedMemory, OpenTwiceNeedsTwoCloses) {
  const AnsiString name = "KelnorTestShm_" + std::to_string(GetCurrentProcessId());
  void* v1 = nullptr;
  void* v2 = nullptr;
  EXPECT_EQ(OpenSharedMemory(name, 16, FILE_MAP_ALL_ACCESS, v1), 0u);
  ASSERT_NE(v1, nullptr);
  static_cast<char*>(v1)[0] = 'K';
  // The name compares without regard to case.
  EXPECT_EQ(OpenSharedMemory(AnsiUpperCase(name), 16, FILE_MAP_ALL_ACCESS, v2), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The second opening yields the same address, not a second view, and only raises the count.
  EXPECT_EQ(v1, v2);
  // CloseSharedMemory sets the variable it is given to null, so the address is kept for the check
  // after the last close.
  void* first = v1;
  EXPECT_TRUE(CloseSharedMemory(v1));
  EXPECT_EQ(v1, nullptr);
  EXPECT_EQ(static_cast<char*>(v2)[0], 'K') << "still mapped after one close";
  EXPECT_TRUE(CloseSharedMemory(v2));
  void* gone = first;
  // An address that is no longer registered gives false, unlike null below, which counts as
  // success.
  EXPECT_FALSE(CloseSharedMemory(gone)) << "unmapped after the second";
  void* none = nullptr;
  EXPECT_TRUE(CloseSharedMemory(none));
}

TEST(SharedMemory, ExistingMappingsAndErrors) {
  const AnsiString name = "KelnorTestShm2_" + std::to_string(GetCurrentProcessId());
  void* v = nullptr;
  try {
    // Size 0 can't create a new block, and nothing has this name yet, so the call must raise the
    // error.
    OpenSharedMemory(name, 0, FILE_MAP_ALL_ACCESS, v);
    ADD_FAILURE() << "no error";
  } catch (const ESharedMemError& e) {
    EXPECT_EQ(e.Message(), "The MMF named \"" + name + "\" cannot be created empty");
  }
  // Made elsewhere in the process: opened, size 0 is then fine.
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(h, nullptr);
  // Size 0 is accepted now because the mapping already has its 64 bytes.
  EXPECT_EQ(OpenSharedMemory(name, 0, FILE_MAP_ALL_ACCESS, v), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(v, nullptr);
  // Closes only what OpenSharedMemory opened; the handle made by the test is still its own to
  // close.
  EXPECT_TRUE(CloseSharedMemory(v));
  CloseHandle(h);
}

#include <atomic>
#include <thread>
#include <vector>

#include "MemTableTestUtil.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

TEST(Store, LongTextsAreVariableLengthUnlessFast) {
  TmdMemTable fast, balanced;
  fast.FieldDefs()->Add("Naam", ftString, 13);
  balanced.FieldDefs()->Add("Naam", ftString, 13);
  balanced.SetPerformance(mtpfBalanced);
  fast.Open();
  balanced.Open();
  EXPECT_FALSE(fast.Store()->IsVarField(1));
  EXPECT_EQ(fast.Store()->FixedSize(), 15);  // 14 bytes and the flag
  EXPECT_TRUE(balanced.Store()->IsVarField(1));
  EXPECT_EQ(balanced.Store()->FixedSize(), 0);
  EXPECT_EQ(balanced.Store()->VarCount(), 1);
}

TEST(Store, FreedSlotsAreReusedLastFirstAndUniqueNumbersGrow) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  TmdCommon* s = t.Store();
  std::vector<PmdRecord> r;
  for (int i = 0; i < 4; ++i) {
    r.push_back(s->AllocRecord());
    s->AppendRecord(r.back());
  }
  EXPECT_EQ(r[3]->SlotNo, 3);
  s->DeleteAndFreeRecord(r[1]);
  s->DeleteAndFreeRecord(r[2]);
  PmdRecord a = s->AllocRecord(), b = s->AllocRecord();
  s->AppendRecord(a);
  s->AppendRecord(b);
  EXPECT_EQ(a->SlotNo, 2);  // the last freed first
  EXPECT_EQ(b->SlotNo, 1);
  EXPECT_EQ(a->UniqueNo, 4u);
  EXPECT_EQ(b->UniqueNo, 5u);
  EXPECT_EQ(s->RecordCount(), 4);

  uint32_t stamp = s->StoreStamp();
  s->ClearAllRecords();
  EXPECT_NE(s->StoreStamp(), stamp);
  EXPECT_EQ(s->RecordCount(), 0);
  PmdRecord c = s->AllocRecord();
  s->AppendRecord(c);
  EXPECT_EQ(c->SlotNo, 0);
  EXPECT_EQ(c->UniqueNo, 0u);
}

TEST(Store, LocaleParts) {
  TmdMemTable t;
  EXPECT_EQ(t.LocaleID(), 1024);
  t.SetLocaleID(1043);
  EXPECT_EQ(t.LanguageID(), 19);
  EXPECT_EQ(t.SubLanguageID(), 1);
  EXPECT_EQ(t.SortID(), 0);
  t.SetLanguageID(9);
  EXPECT_EQ(t.LocaleID(), 1033);
  t.SetSortID(1);
  EXPECT_EQ(t.LocaleID(), 1033 + 65536);
}

TEST(Store, UnsupportedTypeAndNoFields) {
  TmdMemTable t;
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "There must be at least one field");
  t.FieldDefs()->Add("Waarde", ftVariant);
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Fielddef Waarde (Waarde) Datatype 32 not supported.");
  EXPECT_THROW(t.Open(), EMemTableError);
  EXPECT_FALSE(t.Active());
}

TEST(Store, AttachMaxCountAndStandalone) {
  TmdMemTable t;
  EXPECT_THROW(t.SetAttachMaxCount(0), ERangeError);
  t.SetAttachMaxCount(2);
  EXPECT_EQ(ErrorOf([&] { t.SetStandalone(true); }), "Children are attached to this table.");
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  EXPECT_EQ(ErrorOf([&] { t.SetAttachMaxCount(3); }), "Table must be closed for this operation.");
}

// A buffer copied from a stored record reads its long text from the store;
// once that record is gone (or its slot holds another record) the read
// must fail instead of reading freed memory or the other record's text.
TEST(Store, VariableLengthReadThroughAStaleBufferRaises) {
  TmdMemTable t;
  t.SetPerformance(mtpfBalanced);
  t.FieldDefs()->Add("Pad", ftString, 80);
  t.Open();
  TmdCommon* s = t.Store();
  ASSERT_TRUE(s->IsVarField(1));
  auto storeText = [&](const char* text) {
    PmdRecord r = s->AllocRecord();
    uint8_t* slot = s->FieldPtrByNo(r, 1);
    s->SetVarValue(slot, text, static_cast<uint32_t>(std::strlen(text) + 1));
    slot[0] = 2;
    s->AppendRecord(r);
    return r;
  };
  PmdRecord stored = storeText("C:\\eerste\\");
  PmdRecord copy = s->AllocRecord();
  s->CopyRecord(stored, copy);
  uint8_t* slot = s->FieldPtrByNo(copy, 1);
  ASSERT_NE(s->VarBuffer(copy, slot), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(s->VarBuffer(copy, slot) + 4), "C:\\eerste\\");

  s->DeleteAndFreeRecord(stored);
  EXPECT_THROW(s->VarBuffer(copy, slot), EMemTableInvalidRecord);
  storeText("C:\\tweede\\");  // reuses the slot
  EXPECT_EQ(ErrorOf([&] { s->VarBuffer(copy, slot); }), "Invalid record ");
  copy->SlotNo = -1;
  EXPECT_THROW(s->VarBuffer(copy, slot), EMemTableInvalidRecord);
  s->FreeRecord(copy, true, false);
}

}  // namespace

namespace {

// Versions kept by the store: a rollback of the current level restores
// changed records and frees inserted ones; a commit keeps them.
TEST(Store, RollbackRestoresPriorVersionsAndFreesInserts) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.SetEnableVersioning(true);
  t.Open();
  t.Append();
  t.FieldByName("N")->SetAsInteger(1);
  t.Post();
  TmdCommon* s = t.Store();
  s->CommitLevel();  // level 0 to -1: the first record is settled
  PmdRecord first = s->RecordAt(0);
  ASSERT_NE(first, nullptr);
  first->UpdateState = mtusUnchanged;
  s->IncTxLevel();
  t.First();
  t.Edit();
  t.FieldByName("N")->SetAsInteger(5);
  t.Post();
  t.Append();
  t.FieldByName("N")->SetAsInteger(2);
  t.Post();
  EXPECT_EQ(s->RecordAt(0)->UpdateState, mtusModified);
  EXPECT_EQ(s->RecordAt(1)->UpdateState, mtusInserted);
  s->RollbackLevel();
  EXPECT_EQ(s->RecordAt(1), nullptr);
  PmdRecord restored = s->RecordAt(0);
  ASSERT_NE(restored, nullptr);
  int32_t v;
  std::memcpy(&v, s->FieldPtrByNo(restored, 1) + 1, 4);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(restored->SlotNo, 0);
  EXPECT_FALSE(s->DataChanged());
}

// The store lock under real contention: threads append records to one store
// and bump a plain counter inside the lock, some holding it for a few
// milliseconds now and then, so that the others give up spinning and sleep
// until a release wakes them. Nothing may be lost or counted twice, and no
// two threads may be inside at once.
TEST(StoreLock, KeepsThreadsApartUnderContention) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  TmdCommon* s = t.Store();
  constexpr int kThreads = 6, kRounds = 2000;
  int counter = 0;  // only touched inside the lock
  std::atomic<int> inside{0}, overlaps{0};
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id)
    threads.emplace_back([&, id] {
      for (int i = 0; i < kRounds; ++i) {
        s->Lock();
        if (inside.fetch_add(1) != 0) ++overlaps;
        PmdRecord r = s->AllocRecord();  // takes the lock again: only counts
        s->AppendRecord(r);
        const int seen = counter;
        if (i % 400 == id) Sleep(3);  // the others sleep meanwhile
        if (i % 5 == 0) SwitchToThread();
        counter = seen + 1;
        inside.fetch_sub(1);
        s->Unlock();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, kThreads * kRounds);
  ASSERT_EQ(s->RecordCount(), kThreads * kRounds);
  std::vector<bool> seenUnique(static_cast<size_t>(kThreads * kRounds), false);
  for (int slot = 0; slot < s->RecordCount(); ++slot) {
    PmdRecord r = s->RecordAt(slot);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->SlotNo, slot);
    ASSERT_LT(r->UniqueNo, seenUnique.size());
    EXPECT_FALSE(seenUnique[r->UniqueNo]);
    seenUnique[r->UniqueNo] = true;
  }
}

// A thread that finds the lock held waits, spinning and then asleep, until
// the holder lets go, and then gets it at once.
TEST(StoreLock, WaiterSleepsUntilTheHolderLetsGo) {
  TmdStoreMutex m;
  m.Take();
  std::atomic<bool> released{false}, tried{false}, gotIt{false};
  std::atomic<bool> releasedWhenTaken{false};
  std::thread waiter([&] {
    EXPECT_FALSE(m.TryTake());
    tried = true;
    m.Take();
    releasedWhenTaken = released.load();
    gotIt = true;
    m.Release();
  });
  while (!tried) Sleep(1);
  Sleep(30);  // long past the spin: the waiter sleeps on the event
  EXPECT_FALSE(gotIt.load());
  released = true;
  m.Release();
  // The release wakes the sleeping waiter, which then holds the lock; how
  // soon is the machine's business. The wait only stops a waiter that never
  // wakes from failing by a hang: it takes milliseconds, the bound is a
  // minute.
  for (const DWORD start = ::GetTickCount(); !gotIt && ::GetTickCount() - start < 60000;) Sleep(1);
  ASSERT_TRUE(gotIt.load()) << "the waiter did not take the lock after its release";
  waiter.join();
  EXPECT_TRUE(releasedWhenTaken.load());
  EXPECT_TRUE(m.TryTake());
  m.Release();
}

}  // namespace

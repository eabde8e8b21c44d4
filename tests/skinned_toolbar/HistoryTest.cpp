// The history combo box and its wide-text ini file: what a save writes,
// that a load gives back exactly what was saved, and the list rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "tests/framework_ui/UiFixture.h"
#include "unicode/UniStringList.h"

using namespace kelnor;

namespace {

std::wstring TempDir() {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  std::wstring dir = std::wstring(buf) + L"kelnor_hist_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A wide text file in the list's format (FF FE, CR LF).
void WriteWideFile(const std::wstring& path, const std::vector<std::wstring>& lines) {
  TUniStringList l;
  for (auto& s : lines) l.Add(s);
  l.SaveToFile(path);
}

std::vector<std::wstring> ReadWideFile(const std::wstring& path) {
  TUniStringList l;
  l.LoadFromFile(path);
  std::vector<std::wstring> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.Get(i));
  return out;
}

std::vector<std::wstring> ItemsOf(TsbHstcbo* c) {
  std::vector<std::wstring> out;
  for (int i = 0; i < c->Items()->Count(); ++i) out.push_back(c->Items()->Get(i));
  return out;
}

class HistoryTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dir = TempDir();
    file = dir + L"Kelnor2.dat";
    DeleteFileW(file.c_str());
  }
  void TearDown() override {
    for (TsbHstcbo* c : made) delete c;
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
    UiTest::TearDown();
  }
  // A combo set up as the main window sets up its filter box.
  TsbHstcbo* Combo(const wchar_t* section = L"FilterTextDocs", const wchar_t* prefix = L"F_") {
    auto* c = new TsbHstcbo(nullptr);
    c->SetSaveSection(section);
    c->SetPrefix(prefix);
    c->SetMaxHistoryLength(20);
    c->SetShowText(true);
    c->SetIniFile(file);
    made.push_back(c);
    return c;
  }
  std::wstring dir, file;
  std::vector<TsbHstcbo*> made;
};

TEST_F(HistoryTest, DefaultsOfANewCombo) {
  TsbHstcbo c(nullptr);
  EXPECT_EQ(c.SaveKey(), L"SaveCombo");
  EXPECT_EQ(c.SaveSection(), L"HistoryComboBox");
  EXPECT_EQ(c.MaxHistoryLength(), 9);
  EXPECT_EQ(c.Prefix(), L"Hist");
  EXPECT_FALSE(c.ShowText());
  EXPECT_FALSE(c.AutoSelect());
  EXPECT_FALSE(c.UseReg());
  EXPECT_TRUE(c.IniFile().empty());
}

TEST_F(HistoryTest, SaveWritesTheSectionInTheWideFileFormat) {
  auto* c = Combo();
  c->AddToHistory(L"*.jpg");
  c->SetText(L"foto");
  c->SaveHistory();
  std::string bytes = ReadBytes(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[FilterTextDocs]", L"Count=2", L"DefaultText=foto",
                                                          L"F_0=foto", L"F_1=*.jpg"}));
  // Every line ends in CR LF, the last one too.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
}

// Entries that the plain ini form would change (blanks and quotes at the
// ends) come back as they were, and a second save writes the same bytes.
TEST_F(HistoryTest, EntriesSurviveSaveAndLoadByteForByte) {
  const std::vector<std::wstring> entries = {
      L"  leading blanks", L"trailing blanks  ", L"\"quoted\"", L"\"", L"half\"", L"\"half",
      L"a=b=c",            L"[not a section]",  L"tab\tinside", L"\x00FCnic\x00F8de \x20AC \x4E2D", L"plain"};
  auto* a = Combo();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) a->AddToHistory(*it);
  a->SaveHistory();
  std::string first = ReadBytes(file);

  auto* b = Combo();
  b->LoadHistory();
  EXPECT_EQ(ItemsOf(b), entries);
  EXPECT_EQ(b->WideText(), entries[0]);
  b->SaveHistory();
  EXPECT_EQ(ReadBytes(file), first);
}

// The main window's three combos share one file: loading all three and
// saving them again in the same order gives the same bytes, and every
// history (an empty one too) comes back as it was.
TEST_F(HistoryTest, ASharedFileRoundTripsByteForByte) {
  struct Box {
    const wchar_t* section;
    const wchar_t* prefix;
    std::vector<std::wstring> entries;
  };
  const std::vector<Box> boxes = {
      {L"FilterTextDocs", L"F_", {L"*.jpg", L" \"met\" quotes ", L"\t", L"dag = nacht"}},
      {L"FilterTextGekop", L"F_", {}},
      {L"ZoekText", L"Z_", {L"Jansen", L"\x00E9\x00E8n \x4E2D", L"[ZoekText]", L"\"\""}},
  };
  auto makeAll = [&] {
    std::vector<TsbHstcbo*> out;
    for (const Box& b : boxes) out.push_back(Combo(b.section, b.prefix));
    return out;
  };
  std::vector<TsbHstcbo*> first = makeAll();
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (auto it = boxes[i].entries.rbegin(); it != boxes[i].entries.rend(); ++it) first[i]->AddToHistory(*it);
    first[i]->SaveHistory();
  }
  const std::string written = ReadBytes(file);

  std::vector<TsbHstcbo*> second = makeAll();
  for (TsbHstcbo* c : second) c->LoadHistory();
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ItemsOf(second[i]), boxes[i].entries);
  }
  for (TsbHstcbo* c : second) c->SaveHistory();
  EXPECT_EQ(ReadBytes(file), written);
}

// An empty item in the list (the list can be edited directly) is written
// as an empty entry; loading skips it and keeps what follows.
TEST_F(HistoryTest, AnEmptyItemIsSkippedOnLoadWithoutLosingTheRest) {
  auto* a = Combo();
  for (const wchar_t* s : {L"a", L"", L"   ", L"b"}) a->Items()->Add(s);
  a->SetText(L"a");
  a->SaveHistory();
  auto* b = Combo();
  b->LoadHistory();
  EXPECT_EQ(ItemsOf(b), (std::vector<std::wstring>{L"a", L"   ", L"b"}));
}

TEST_F(HistoryTest, AnEmptyEntryDoesNotDropTheEntriesAfterIt) {
  WriteWideFile(file, {L"[FilterTextDocs]", L"Count=4", L"DefaultText=a", L"F_0=a", L"F_1=", L"F_2=c", L"F_3=d"});
  auto* c = Combo();
  c->LoadHistory();
  EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"a", L"c", L"d"}));
}

TEST_F(HistoryTest, LoadEdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::wstring> file;
    int loads;  // how many times LoadHistory runs
    std::vector<std::wstring> expect;
  };
  std::vector<std::wstring> many = {L"[FilterTextDocs]"};
  std::vector<std::wstring> first20;
  for (int i = 0; i <= 30; ++i) {
    many.push_back(L"F_" + std::to_wstring(i) + L"=e" + std::to_wstring(i));
    if (i < 20) first20.push_back(L"e" + std::to_wstring(i));
  }
  const std::vector<Case> cases = {
      {"count larger than the entries", {L"[FilterTextDocs]", L"Count=5", L"F_0=x", L"F_1=y"}, 1, {L"x", L"y"}},
      {"no count: MaxHistoryLength entries", many, 1, first20},
      {"loading twice appends again", {L"[FilterTextDocs]", L"Count=1", L"F_0=x"}, 2, {L"x", L"x"}},
      {"quotes are taken off", {L"[FilterTextDocs]", L"Count=1", L"F_0=\"x y\""}, 1, {L"x y"}},
      {"names ignore case", {L"[filtertextdocs]", L"count=1", L"f_0=x"}, 1, {L"x"}},
      {"other sections are not read",
       {L"[ZoekText]", L"Count=1", L"F_0=zoek", L"[FilterTextDocs]", L"Count=1", L"F_0=filter"}, 1, {L"filter"}},
      {"blanks around names and values", {L"  [ FilterTextDocs ] ", L" Count = 1 ", L"  F_0 =  x  "}, 1, {L"x"}},
      {"missing file", {}, 1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DeleteFileW(file.c_str());
    if (!k.file.empty()) WriteWideFile(file, k.file);
    auto* c = Combo();
    for (int i = 0; i < k.loads; ++i) c->LoadHistory();
    EXPECT_EQ(ItemsOf(c), k.expect);
  }
}

TEST_F(HistoryTest, ShowTextShowsTheStoredDefaultText) {
  WriteWideFile(file, {L"[FilterTextDocs]", L"Count=2", L"DefaultText=y", L"F_0=x", L"F_1=y"});
  auto* shown = Combo();
  shown->LoadHistory();
  EXPECT_EQ(shown->WideText(), L"y");
  auto* hidden = Combo();
  hidden->SetShowText(false);
  hidden->LoadHistory();
  EXPECT_EQ(hidden->WideText(), L"");
}

TEST_F(HistoryTest, ReadsAnsiAndUtf8Files) {
  WriteBytes(file, "[FilterTextDocs]\r\nCount=1\r\nF_0=caf\xE9\r\n");
  auto* ansi = Combo();
  ansi->LoadHistory();
  EXPECT_EQ(ItemsOf(ansi), (std::vector<std::wstring>{L"caf\x00E9"}));
  WriteBytes(file, "\xEF\xBB\xBF[FilterTextDocs]\r\nCount=1\r\nF_0=caf\xC3\xA9\r\n");
  auto* utf8 = Combo();
  utf8->LoadHistory();
  EXPECT_EQ(ItemsOf(utf8), (std::vector<std::wstring>{L"caf\x00E9"}));
}

TEST_F(HistoryTest, AddToHistoryRules) {
  auto* c = Combo();
  // The case-insensitive match goes; the new spelling stands at the top.
  c->Items()->Add(L"ABC");
  c->Items()->Add(L"x");
  c->AddToHistory(L"abc");
  EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"abc", L"x"}));
  EXPECT_EQ(c->WideText(), L"abc");

  // An empty text changes neither the list nor the text.
  c->AddToHistory(L"");
  EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"abc", L"x"}));
  EXPECT_EQ(c->WideText(), L"abc");

  // With 20 as the length, 19 entries stay; the oldest falls out first.
  c->Items()->Clear();
  for (int i = 0; i < 20; ++i) c->AddToHistory(L"t" + std::to_wstring(i));
  ASSERT_EQ(c->Items()->Count(), 19);
  EXPECT_EQ(c->Items()->Get(0), L"t19");
  EXPECT_EQ(c->Items()->Get(18), L"t1");

  // A length of 1 or less leaves nothing to show, without failing.
  c->SetMaxHistoryLength(1);
  c->Items()->Clear();
  c->AddToHistory(L"y");
  EXPECT_EQ(c->Items()->Count(), 0);
}

TEST_F(HistoryTest, SavingMovesTheSectionToTheEnd) {
  WriteWideFile(file, {L"[ZoekText]", L"Count=1", L"DefaultText=z", L"Z_0=z", L"[FilterTextDocs]", L"Count=1",
                       L"DefaultText=f", L"F_0=f"});
  auto* filter = Combo();
  filter->LoadHistory();
  filter->SaveHistory();
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[ZoekText]", L"Count=1", L"DefaultText=z", L"Z_0=z",
                                                          L"[FilterTextDocs]", L"Count=1", L"DefaultText=f",
                                                          L"F_0=f"}));
  auto* zoek = Combo(L"ZoekText", L"Z_");
  zoek->LoadHistory();
  zoek->SaveHistory();
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[FilterTextDocs]", L"Count=1", L"DefaultText=f",
                                                          L"F_0=f", L"[ZoekText]", L"Count=1", L"DefaultText=z",
                                                          L"Z_0=z"}));
}

TEST_F(HistoryTest, SavingAnEmptyListWritesOnlyTheCount) {
  auto* c = Combo();
  c->SaveHistory();
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[FilterTextDocs]", L"Count=0"}));
}

TEST_F(HistoryTest, NoStoreMeansNothingIsTouched) {
  auto* c = Combo();
  c->SetUseReg(true);
  c->SetSaveKey(L"");
  c->AddToHistory(L"x");
  c->SaveHistory();
  c->LoadHistory();
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"x"}));
}

TEST_F(HistoryTest, ReadOnlyFileIsMadeWritableBeforeSaving) {
  WriteWideFile(file, {L"[Other]", L"a=1"});
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
  auto* c = Combo();
  c->AddToHistory(L"x");
  c->SaveHistory();
  EXPECT_EQ(ReadWideFile(file).size(), 6u);
}

TEST(WideIniFileTest, WritesKeysWhereTheyBelong) {
  std::wstring dir = TempDir();
  std::wstring path = dir + L"ini.dat";
  WriteWideFile(path, {L"[A]", L"x=1", L"", L"[B]", L"y=2"});
  {
    TWideIniFile ini(path);
    ini.WriteString(L"a", L"new", L"v");     // before the next header
    ini.WriteString(L"B", L"Y", L"3");       // replaced, key spelled as in the file
    ini.WriteString(L"B", L"z", L"4");       // last section: appended
    ini.WriteString(L"C", L" k ", L"5");     // new section at the end
    EXPECT_EQ(ini.ReadInteger(L"A", L"x", 0), 1);
    EXPECT_EQ(ini.ReadInteger(L"A", L"missing", 7), 7);
    ini.WriteString(L"A", L"hex", L"$1F");
    EXPECT_EQ(ini.ReadInteger(L"A", L"hex", 0), 31);
    ini.WriteString(L"A", L"bad", L"12x");
    EXPECT_EQ(ini.ReadInteger(L"A", L"bad", -1), -1);
    EXPECT_EQ(ini.ReadString(L"A", L"none", L"def"), L"def");
  }
  EXPECT_EQ(ReadWideFile(path),
            (std::vector<std::wstring>{L"[A]", L"x=1", L"", L"new=v", L"hex=$1F", L"bad=12x", L"[B]", L"y=3", L"z=4",
                                       L"[C]", L" k =5"}));
  {
    TWideIniFile ini(path);
    ini.EraseSection(L"b");
    ini.EraseSection(L"none");
  }
  EXPECT_EQ(ReadWideFile(path), (std::vector<std::wstring>{L"[A]", L"x=1", L"", L"new=v", L"hex=$1F", L"bad=12x",
                                                          L"[C]", L" k =5"}));

  // A section whose header stands twice: the scan goes on through both, so
  // a found key is replaced where it stands and a new one goes to the end of
  // the second part.
  WriteWideFile(path, {L"[A]", L"x=1", L"[a]", L"y=2", L"[B]"});
  {
    TWideIniFile ini(path);
    ini.WriteString(L"A", L"y", L"3");
    ini.WriteString(L"A", L"z", L"4");
  }
  EXPECT_EQ(ReadWideFile(path), (std::vector<std::wstring>{L"[A]", L"x=1", L"[a]", L"y=3", L"z=4", L"[B]"}));
  DeleteFileW(path.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(WideStringRoutinesTest, TrimAndSides) {
  EXPECT_EQ(WideTrim(L" \t\r\nab c\x01 "), L"ab c");
  EXPECT_EQ(WideTrim(L"   "), L"");
  EXPECT_EQ(WideLeftStr(L"abc", 2), L"ab");
  EXPECT_EQ(WideLeftStr(L"abc", 5), L"abc");
  EXPECT_EQ(WideRightStr(L"abc", 2), L"bc");
  EXPECT_EQ(WideRightStr(L"abc", 9), L"abc");
  EXPECT_EQ(WideLeftStr(L"abc", 0), L"");
}

}  // namespace

// A long history (a file grown by hand or by another program) loads whole,
// in file order, and a save writes it back as it came; the section of the
// other combo stays where it was.
TEST_F(HistoryTest, ALongHistoryLoadsAndSavesWhole) {
  const int n = 5000;
  std::vector<std::wstring> lines = {L"[ZoekText]", L"Count=1", L"Z_0=z", L"[FilterTextDocs]",
                                     L"Count=" + std::to_wstring(n), L"DefaultText=entry0"};
  std::vector<std::wstring> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back(L"entry" + std::to_wstring(i));
    lines.push_back(L"F_" + std::to_wstring(i) + L"=" + entries.back());
  }
  WriteWideFile(file, lines);
  auto* c = Combo();
  c->SetMaxHistoryLength(n + 1);  // the save's addition keeps every entry
  c->LoadHistory();
  ASSERT_EQ(ItemsOf(c), entries);
  EXPECT_EQ(c->WideText(), L"entry0");
  c->SaveHistory();
  EXPECT_EQ(ReadWideFile(file), lines);
}

// A file holding the combo's section twice: the first is erased, so the
// keys go into the second, as single writes would put them.
TEST_F(HistoryTest, ASecondHeaderOfTheSectionTakesTheSave) {
  WriteWideFile(file, {L"[FilterTextDocs]", L"Count=1", L"F_0=old", L"[Other]", L"k=v", L"[filtertextdocs]",
                       L"F_7=stray"});
  auto* c = Combo();
  c->SetText(L"new");
  c->SaveHistory();
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[Other]", L"k=v", L"[filtertextdocs]", L"F_7=stray",
                                                          L"Count=1", L"DefaultText=new", L"F_0=new"}));
}

// A history file that is there but cannot be read (another program holds
// it open for writing) is never written over: not when a filter is saved,
// not at teardown. Once it reads again, a save keeps the other combos'
// sections and puts the entries the load could not read after this run's.
TEST_F(HistoryTest, AHistoryFileThatCannotBeReadIsNeverOverwritten) {
  WriteWideFile(file, {L"[ZoekText]", L"Count=1", L"DefaultText=z", L"Z_0=z", L"[FilterTextDocs]", L"Count=2",
                       L"DefaultText=a", L"F_0=a", L"F_1=b", L"[FilterTextGekop]", L"Count=1", L"DefaultText=g",
                       L"F_0=g"});
  const std::string before = ReadBytes(file);
  HANDLE held = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    TWideIniFile probe(file);
    ASSERT_FALSE(probe.Readable()) << "the held file still reads";
    probe.WriteString(L"X", L"k", L"v");  // writes nothing
  }
  auto* docs = Combo();
  auto* zoek = Combo(L"ZoekText", L"Z_");
  docs->LoadHistory();
  zoek->LoadHistory();
  EXPECT_EQ(docs->Items()->Count(), 0);
  docs->SetText(L"*.tif");
  docs->SaveHistory();  // a filter applied
  zoek->SetText(L"Bakker");
  zoek->SaveHistory();  // the save at teardown
  docs->StoreHistory();
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file + L".tmp")));

  // Readable again: nothing stored is lost, this run's entries come first.
  zoek->SetText(L"Jansen");
  zoek->SaveHistory();
  EXPECT_EQ(ReadWideFile(file),
            (std::vector<std::wstring>{L"[FilterTextDocs]", L"Count=2", L"DefaultText=a", L"F_0=a", L"F_1=b",
                                       L"[FilterTextGekop]", L"Count=1", L"DefaultText=g", L"F_0=g", L"[ZoekText]",
                                       L"Count=3", L"DefaultText=Jansen", L"Z_0=Jansen", L"Z_1=Bakker", L"Z_2=z"}));
  docs->SaveHistory();
  auto* again = Combo();
  again->LoadHistory();
  EXPECT_EQ(ItemsOf(again), (std::vector<std::wstring>{L"*.tif", L"a", L"b"}));
  // A history file that is simply not there is made.
  DeleteFileW(file.c_str());
  auto* fresh = Combo();
  fresh->LoadHistory();
  fresh->SetText(L"nieuw");
  fresh->SaveHistory();
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[FilterTextDocs]", L"Count=1", L"DefaultText=nieuw",
                                                          L"F_0=nieuw"}));
}

// The entries merged after a failed load fill the list only up to the bound
// an addition keeps (MaxHistoryLength - 1), this run's entries first.
TEST_F(HistoryTest, EntriesMergedAfterAFailedLoadKeepTheBoundOfAnAddition) {
  WriteWideFile(file, {L"[FilterTextDocs]", L"Count=4", L"F_0=a", L"F_1=b", L"F_2=c", L"F_3=d"});
  HANDLE held = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto* c = Combo();
  c->SetMaxHistoryLength(4);
  c->LoadHistory();
  CloseHandle(held);
  ASSERT_EQ(c->Items()->Count(), 0);
  c->SetText(L"x");
  c->SaveHistory();
  EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"x", L"a", L"b"}));
  EXPECT_EQ(ReadWideFile(file), (std::vector<std::wstring>{L"[FilterTextDocs]", L"Count=3", L"DefaultText=x",
                                                          L"F_0=x", L"F_1=a", L"F_2=b"}));
}

namespace {

// Counts the item-text requests sent to windows of this thread.
int g_itemTextRequests = 0;
LRESULT CALLBACK CountItemTextRequests(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
  if (code == HC_ACTION && (m->message == CB_GETLBTEXT || m->message == CB_GETLBTEXTLEN)) ++g_itemTextRequests;
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

// Entries far longer than the system's buffer for translated item texts
// (560 and 18,489 characters, a long filter typed or pasted) and a history
// of 5,000 entries: the combo is freed on its own and with its form without
// asking its window for a single item; the long entries read whole through
// the wide and the narrow accessors and come back whole from the file.
TEST_F(HistoryTest, LongEntriesAndLongHistoriesAreFreedWithoutReadingThemBack) {
  std::wstring e560(560, L'a'), e18489(18489, L'b');
  e560[300] = L'\x20AC';
  for (size_t i = 0; i < e18489.size(); i += 97) e18489[i] = L'*';
  auto* writer = Combo();
  writer->SetMaxHistoryLength(10);
  writer->AddToHistory(e18489);
  writer->AddToHistory(e560);
  ASSERT_EQ(writer->Items()->Get(1), e18489);
  EXPECT_EQ(writer->TCustomComboBox::Items()->Get(0), WideToAnsi(e560));
  EXPECT_EQ(writer->TCustomComboBox::Items()->Get(1).size(), e18489.size());
  writer->RecreateWnd();
  writer->HandleNeeded();
  EXPECT_EQ(ItemsOf(writer), (std::vector<std::wstring>{e560, e18489}));
  writer->SaveHistory();

  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, CountItemTextRequests, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (bool onForm : {false, true}) {
    SCOPED_TRACE(onForm ? "on a form" : "on its own");
    for (int entries : {2, 5000}) {
      auto* form = new TForm(nullptr);
      auto* c = new TsbHstcbo(onForm ? form : nullptr);
      if (onForm) c->SetParent(form);
      c->SetSaveSection(L"FilterTextDocs");
      c->SetPrefix(L"F_");
      c->SetIniFile(file);
      c->LoadHistory();
      ASSERT_EQ(ItemsOf(c), (std::vector<std::wstring>{e560, e18489}));
      {
        TWideStringsUpdateLock lock(c->Items());
        for (int i = 2; i < entries; ++i) c->Items()->Add(L"filter " + std::to_wstring(i));
      }
      ASSERT_EQ(c->Items()->Count(), entries);
      ASSERT_TRUE(c->HandleAllocated());
      g_itemTextRequests = 0;
      if (!onForm) delete c;
      delete form;
      EXPECT_EQ(g_itemTextRequests, 0) << entries;
    }
  }
  UnhookWindowsHookEx(hook);
}

// The entries go into the list without a redraw per line, also when the
// combo gets its window during the load: afterwards a hidden combo is still
// hidden, a shown one is shown with its form, the entries are all there in
// order and the list still takes lines one by one.
TEST_F(HistoryTest, ALoadThatMakesTheWindowLeavesItAsItWas) {
  WriteWideFile(file, {L"[FilterTextDocs]", L"Count=3", L"DefaultText=a", L"F_0=a", L"F_1=b", L"F_2=c"});
  for (bool visible : {false, true}) {
    SCOPED_TRACE(visible);
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* c = Combo();
    c->SetVisible(visible);
    c->SetParent(&form);
    ASSERT_FALSE(c->HandleAllocated());
    c->LoadHistory();
    ASSERT_TRUE(c->HandleAllocated());
    form.Show();
    EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(IsWindowVisible(c->Handle()) != 0, visible);
    c->Items()->Add(L"d");
    EXPECT_EQ(ItemsOf(c), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    c->SetParent(nullptr);
  }
}

/*
 * Checks how TIniFile reads and changes a settings file, down to the exact bytes left on disk.
 * Each test works on a path in its own TempTree, mostly seeding the file with WriteBytes, then
 * reading and writing through one TIniFile and comparing ReadBytes with the expected lines. The
 * object takes in the file when it is constructed and answers later reads from memory, while a
 * write goes to disk without waiting for the destructor. The last test does the same through the
 * one-shot calls, which get the path every time and share nothing but the file.
 */
#include <gtest/gtest.h>

#include "app/MyIniFiles.h"
#include "app/MyIniUtils.h"
#include "framework/base/SysUtils.h"
#include "tests/common/TempTree.h"

using kelnor::TIniFile;
using kelnor::test::ReadBytes;
using kelnor::test::TempTree;
using kelnor::test::WriteBytes;

namespace {

// Ends every line with CR LF, the last one too: {"[a]", "k=1"} gives "[a]\r\nk=1\r\n". Expected
// files built with it therefore also demand a line end after the final key.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

}  // namespace

TEST(IniFile, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "nieuw.ini";
  {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("a", "k", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("a", "k", 7), 7);
    EXPECT_TRUE(ini.ReadBool("a", "k", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("a", "k", 2.5), 2.5);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);  // reading writes nothing
    ini.WriteString("Window", "Top", "10");
  }
  EXPECT_EQ(ReadBytes(path), Lines({"[Window]", "Top=10"}));
}

TEST(IniFile, NamesIgnoreCaseAndNewKeysGoInsideTheSection) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "case.ini";
  WriteBytes(path, Lines({"[Options]", "LeftPanel=200", "[Extract]", "cbUsePaths=1"}));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("options", "LEFTPANEL", ""), "200");
  EXPECT_EQ(ini.ReadString("OPTIONS", "leftpanel", ""), "200");
  ini.WriteString("options", "skinnummer", "Leopard");  // before the next header
  ini.WriteString("extract", "rgOptions", "2");         // last section: appended
  ini.WriteString("options", "LEFTPANEL", "300");       // existing key keeps its spelling
  EXPECT_EQ(ReadBytes(path), Lines({"[Options]", "LeftPanel=300", "skinnummer=Leopard", "[Extract]",
                                                "cbUsePaths=1", "rgOptions=2"}));
}

TEST(IniFile, NewKeyGoesAfterTheBlankLinesThatEndTheSection) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "blank.ini";
  WriteBytes(path, Lines({"[a]", "k=1", "", "[b]"}));
  TIniFile ini(path);
  // The new key lands directly in front of the next header, so the blank line stays where it was,
  // between k and n.
  ini.WriteInteger("a", "n", 5);
  EXPECT_EQ(ReadBytes(path), Lines({"[a]", "k=1", "", "n=5", "[b]"}));
}

TEST(IniFile, BlanksAndQuotesAroundValues) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "quotes.ini";
  WriteBytes(path, Lines({"[s]", "   key  =  \"a value\"  ", "empty=", "  half = \"open"}));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("s", "key", "def"), "a value");
  EXPECT_EQ(ini.ReadString("s", "empty", "def"), "");
  // A quote without a partner is dropped as well.
  EXPECT_EQ(ini.ReadString("s", "half", "def"), "open");
  // The changed line is rebuilt as name=value without its old blanks and quotes, under the name as
  // the file spells it, not as the caller does. Lines that are not written to keep their blanks
  // and the lone quote.
  ini.WriteString("s", "KEY", "new");
  EXPECT_EQ(ReadBytes(path), Lines({"[s]", "key=new", "empty=", "  half = \"open"}));
}

TEST(IniFile, TypedReadsFallBackToTheDefault) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "typed.ini";
  WriteBytes(path, Lines({"[t]", "b1=1", "b0=0", "bm1=-1", "bx=ja", "bsp= 1 ", "bempty=", "i12x=12x",
                                      "ihex=$1F", "ineg=-42", "iempty=", "f=0,5", "fbad=1.2.3"}));
  TIniFile ini(path);
  // The value -1 stands here with both defaults, because one case alone could not tell "gives the
  // default" from a fixed answer. A present but empty value, or a word such as ja, reads as false
  // even when the default is true; a missing key gives the default.
  struct BoolCase {
    const char* key;
    bool def;
    bool want;
  } bools[] = {{"b1", false, true},   {"b0", true, false},   {"bm1", true, true},  {"bm1", false, false},
               {"bx", true, false},   {"bsp", false, true},  {"bempty", true, false}, {"nokey", true, true}};
  for (const BoolCase& c : bools) EXPECT_EQ(ini.ReadBool("t", c.key, c.def), c.want) << c.key << " def " << c.def;
  EXPECT_EQ(ini.ReadInteger("t", "i12x", 9), 9);
  // A leading $ marks hexadecimal: 1 * 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("t", "ihex", 9), 31);
  EXPECT_EQ(ini.ReadInteger("t", "ineg", 9), -42);
  // An empty value is no number, so the default comes back, yet the key does exist: the string
  // read below gives "" and not its default.
  EXPECT_EQ(ini.ReadInteger("t", "iempty", 9), 9);
  EXPECT_EQ(ini.ReadString("t", "iempty", "x"), "");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("t", "f", 9), 0.5);  // the Dutch decimal comma
  EXPECT_DOUBLE_EQ(ini.ReadFloat("t", "fbad", 9), 9);
}

TEST(IniFile, WritesBooleansAndFloatsInTheirStoredForm) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "w.ini";
  TIniFile ini(path);
  ini.WriteBool("o", "yes", true);
  ini.WriteBool("o", "no", false);
  ini.WriteFloat("o", "half", 0.5);
  ini.WriteInteger("o", "neg", -3);
  EXPECT_EQ(ReadBytes(path), Lines({"[o]", "yes=1", "no=0", "half=0,5", "neg=-3"}));
  // A second object has to load the file itself, so this shows that 0,5 survives the trip over
  // disk and not merely in the memory of the first.
  TIniFile again(path);
  EXPECT_DOUBLE_EQ(again.ReadFloat("o", "half", 0), 0.5);
}

TEST(IniFile, HeaderWithoutClosingBracketEndsTheSection) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "bracket.ini";
  WriteBytes(path, Lines({"[a]", "k=1", "[broken", "m=2"}));
  TIniFile ini(path);
  // The line "[broken" closes section a although it lacks its bracket, so m is not found there.
  // The write below puts n in front of that line and leaves the line as it is.
  EXPECT_EQ(ini.ReadString("a", "m", "def"), "def");
  ini.WriteString("a", "n", "3");
  EXPECT_EQ(ReadBytes(path), Lines({"[a]", "k=1", "n=3", "[broken", "m=2"}));
}

TEST(IniFile, RepeatedSectionIsReadInBothPlacesButWrittenInTheFirst) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "twice.ini";
  WriteBytes(path, Lines({"[options]", "a=1", "[extract]", "x=1", "[Options]", "b=2"}));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("options", "b", ""), "2");
  // The key goes to the end of the first block, before [extract], and the header keeps its own
  // spelling.
  ini.WriteString("OPTIONS", "c", "3");
  EXPECT_EQ(ReadBytes(path),
            Lines({"[options]", "a=1", "c=3", "[extract]", "x=1", "[Options]", "b=2"}));
}

TEST(IniFile, LinesEndingInCrOrLfAloneAreSplitToo) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "ends.ini";
  // LF, CR and CR LF each end one line here, and the last line has no end at all. A write saves
  // the whole file anew, so afterwards every line ends in CR LF.
  WriteBytes(path, "[a]\nk=1\r[b]\r\nm=2");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "1");
  EXPECT_EQ(ini.ReadString("b", "m", ""), "2");
  ini.WriteString("b", "n", "3");
  EXPECT_EQ(ReadBytes(path), Lines({"[a]", "k=1", "[b]", "m=2", "n=3"}));
}

TEST(IniFile, ReadOnlyFileBecomesArchiveOnlyAtTheFirstWrite) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "ro.ini";
  WriteBytes(path, Lines({"[a]", "k=1"}));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "1");
  ini.WriteString("a", "k", "2");
  DWORD attr = GetFileAttributesA(path.c_str());
  // Only these three bits are compared. Should the file be gone, the call returns
  // INVALID_FILE_ATTRIBUTES, which has all bits set, and the check fails as well.
  EXPECT_EQ(attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
  EXPECT_EQ(ReadBytes(path), Lines({"[a]", "k=2"}));
}

TEST(IniFile, FailedSaveIsSilentAndKeepsTheChangeInMemory) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "no_such_folder\\x.ini";
  TIniFile ini(path);
  EXPECT_NO_THROW(ini.WriteString("a", "k", "1"));
  EXPECT_EQ(ini.ReadString("a", "k", ""), "1");
}

// A settings file that another program held while it was read: its lines
// are unknown, and writing one key must not make that key the whole file.
TEST(IniFile, AFileThatCouldNotBeReadIsNeverOverwritten) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "Kelnor2.ini";
  const std::string all = Lines({"[options]", "cNew=c:\\map\\akte.jpg", "cbWordWrap=1", "[backup]", "tbZipCompression=9"});
  WriteBytes(path, all);
  // Share mode 0 makes every other attempt to open the file fail until this handle is closed, also
  // within the same process.
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  TIniFile ini(path);
  // Closed before the write on purpose: from here on the file could be written, so unchanged bytes
  // below prove that the object itself holds back, not that the lock stopped it.
  CloseHandle(holder);
  EXPECT_EQ(ini.ReadString("options", "cbWordWrap", "leeg"), "leeg");
  ini.WriteString("options", "lastwidthRP", "300");
  EXPECT_EQ(ReadBytes(path), all);
  // Read again once nobody holds it, it is written as usual.
  TIniFile again(path);
  again.WriteString("options", "lastwidthRP", "300");
  EXPECT_EQ(again.ReadString("backup", "tbZipCompression", ""), "9");
  EXPECT_NE(ReadBytes(path).find("lastwidthRP=300"), std::string::npos);
}

TEST(IniUtils, OneShotCallsOpenWriteAndCloseTheFile) {
  TempTree tmp("kelnor_app_core_");
  std::string path = tmp.Root() + "Kelnor2.ini";
  // Filled beforehand, so that the check shows the default really being assigned to s.
  std::string s = "untouched";
  kelnor::IniReadString("options", "cNew", "leeg", s, path);
  EXPECT_EQ(s, "leeg");
  EXPECT_TRUE(kelnor::IniReadBool("options", "cbLoadatStart", true, path));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);

  kelnor::IniWriteString("options", "cNew", "c:\\map\\x.doc", path);
  kelnor::IniWriteInteger("backup", "tbZipCompression", 9, path);
  kelnor::IniWriteBool("options", "cbWordWrap", false, path);
  kelnor::IniReadString("OPTIONS", "cnew", "leeg", s, path);
  EXPECT_EQ(s, "c:\\map\\x.doc");
  EXPECT_EQ(kelnor::IniReadInteger("backup", "tbZipCompression", 0, path), 9);
  EXPECT_FALSE(kelnor::IniReadBool("options", "cbWordWrap", true, path));
  // cbWordWrap was written after the backup key but still stands in front of [backup], inside its
  // own section.
  EXPECT_EQ(ReadBytes(path),
            Lines({"[options]", "cNew=c:\\map\\x.doc", "cbWordWrap=0", "[backup]", "tbZipCompression=9"}));
}

/*
 * Runs a registry wrapper and two INI classes against the real Windows registry and real files in
 * the temp folder. The registry tests share a fixture that names a scratch key per process and
 * deletes it after each test, so a test can rely on starting without it. The INI tests create
 * their own files, compare what the classes read with bytes written by hand, or compare the bytes
 * on disk with what was set through the class. Small helpers turn lists, exceptions and files into
 * plain values, so that one comparison shows the whole result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/base/IniFiles.h"
#include "framework/base/Registry.h"

using namespace kelnor;

namespace {
using Lines = std::vector<std::string>;

Lines ItemsOf(const TStrings& l) {
  Lines r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l.Get(i));
  return r;
}

// Turns the outcome of a call into text: the exception's message, or "(no error)" when nothing is
// thrown, so a missing exception shows up as a plain mismatch. Only ERegistryException is caught;
// an exception of an unrelated type leaves the helper and fails the test.
template <class F>
std::string RegistryErrorOf(F f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return e.Message();
  }
  return "(no error)";
}

// GetTempPathA ends its result with a backslash, so the name can follow at once. The process id
// keeps two test runs at the same time from using the same file.
AnsiString TempIniPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return AnsiString(dir) + "kelnor_ini_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// CREATE_ALWAYS truncates an existing file, so afterwards the file holds exactly these bytes. The
// handle shares nothing, so it has to be closed before a class under test can open the path.
void WriteBytes(const AnsiString& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

// Reads without any translation, so CR LF pairs stay visible to the comparison. An absent file
// gives "(missing)", which keeps it apart from an existing but empty file, which gives "".
std::string FileBytesOf(const AnsiString& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  std::string r(static_cast<size_t>(GetFileSize(h, nullptr)), '\0');
  DWORD done = 0;
  ReadFile(h, r.data(), static_cast<DWORD>(r.size()), &done, nullptr);
  CloseHandle(h);
  return r;
}

// A scratch key under the current user, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { key_ = "Software\\KelnorTest_" + std::to_string(GetCurrentProcessId()); }
  // Runs after each test, also a failed one. A fresh TRegistry has no key open and starts at the
  // current user's root, so the path resolves whatever the test left open in its own object. The
  // check that the key is gone protects the next test, which may expect it to be absent.
  void TearDown() override {
    TRegistry r;
    r.DeleteKey("\\" + key_);
    EXPECT_FALSE(r.KeyExists(key_));
  }
  // Path without a leading backslash, which is the form CurrentPath returns; the backslash is
  // added only where an absolute path is needed.
  AnsiString key_;
};
}  // namespace

TEST_F(RegistryTest, ValuesRoundTrip) {
  TRegistry r;
  EXPECT_EQ(r.RootKey(), HKEY_CURRENT_USER);
  EXPECT_FALSE(r.OpenKey(key_, false));  // not there yet
  ASSERT_TRUE(r.OpenKey(key_, true));
  EXPECT_EQ(r.CurrentPath(), key_);

  r.WriteString("tekst", "\xE9\xE9n twee");
  r.WriteString("leeg", "");
  r.WriteExpandString("pad", "%TEMP%\\x");
  r.WriteInteger("getal", -42);
  r.WriteBool("aan", true);
  // Starts with a zero byte and ends with 0xFF, so code that treated the data as text would lose
  // or change bytes.
  const unsigned char blob[] = {0, 1, 2, 0xFF};
  r.WriteBinaryData("blob", blob, sizeof blob);

  EXPECT_EQ(r.ReadString("tekst"), "\xE9\xE9n twee");
  EXPECT_EQ(r.ReadString("leeg"), "");
  EXPECT_EQ(r.ReadString("pad"), "%TEMP%\\x");  // not expanded
  EXPECT_EQ(r.ReadInteger("getal"), -42);
  EXPECT_TRUE(r.ReadBool("aan"));
  unsigned char back[8] = {};
  // The result is the number of bytes stored, 4, not the 8 that the buffer could take.
  EXPECT_EQ(r.ReadBinaryData("blob", back, sizeof back), 4);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 4), std::vector<unsigned char>(blob, blob + 4));

  // The last case has no stored value: asking for its type gives rdUnknown instead of raising.
  struct TypeCase {
    const char* name;
    TRegDataType type;
  };
  for (const TypeCase& c : {TypeCase{"tekst", rdString}, TypeCase{"pad", rdExpandString},
                            TypeCase{"getal", rdInteger}, TypeCase{"blob", rdBinary},
                            TypeCase{"ontbreekt", rdUnknown}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.GetDataType(c.name), c.type);
  }

  TStringList names;
  r.GetValueNames(&names);
  // The registry promises no order for value names, so they are sorted before the comparison.
  names.Sort();
  EXPECT_EQ(ItemsOf(names), (Lines{"aan", "blob", "getal", "leeg", "pad", "tekst"}));
  EXPECT_TRUE(r.ValueExists("GETAL"));
  EXPECT_TRUE(r.DeleteValue("getal"));
  EXPECT_FALSE(r.ValueExists("getal"));
  // Deleting a value that is already gone reports false and does not raise.
  EXPECT_FALSE(r.DeleteValue("getal"));
}

TEST_F(RegistryTest, MissingValuesAndTypeMismatches) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(key_, true));
  r.WriteString("tekst", "12");
  r.WriteInteger("getal", 12);
  // A missing value is no error for strings and binary data, which read as "" and 0 bytes.
  // Integers and booleans have no such neutral result and raise, as the first two cases below
  // show.
  EXPECT_EQ(r.ReadString("ontbreekt"), "");
  unsigned char small[2];
  EXPECT_EQ(r.ReadBinaryData("ontbreekt", small, 2), 0);
  struct Case {
    std::function<void()> read;
    const char* message;
  };
  // A value of another type is refused, never converted: "12" stored as a string does not read as
  // an integer, nor the integer 12 as a string. Missing and mismatched values share one message.
  // The lambdas hold references to r and small, so both must outlive the table.
  const Case cases[] = {
      {[&] { r.ReadInteger("ontbreekt"); }, "Invalid data type for 'ontbreekt'"},
      {[&] { r.ReadBool("ontbreekt"); }, "Invalid data type for 'ontbreekt'"},
      {[&] { r.ReadInteger("tekst"); }, "Invalid data type for 'tekst'"},
      {[&] { r.ReadString("getal"); }, "Invalid data type for 'getal'"},
      {[&] { r.ReadBinaryData("tekst", small, 2); }, "Invalid data type for 'tekst'"},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistryErrorOf(c.read), c.message);

  TRegistry closed;  // no key open: writing has nowhere to go
  EXPECT_EQ(RegistryErrorOf([&] { closed.WriteString("x", "y"); }), "Failed to set data for 'x'");
  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly(key_));
  EXPECT_EQ(readOnly.ReadInteger("getal"), 12);
  EXPECT_EQ(RegistryErrorOf([&] { readOnly.WriteInteger("n", 1); }), "Failed to set data for 'n'");
}

TEST_F(RegistryTest, KeysNestAndDeleteAsATree) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(key_, true));
  EXPECT_TRUE(r.CreateKey("Files"));
  // Creates the missing parent "Deep" along with "Er"; the list of subkeys below shows it.
  ASSERT_TRUE(r.OpenKey("Deep\\Er", true));  // relative to the open key
  EXPECT_EQ(r.CurrentPath(), key_ + "\\Deep\\Er");
  r.WriteString("v", "1");
  // Without the leading backslash the path would be looked up below Deep\Er, the key now open, and
  // would not be found.
  ASSERT_TRUE(r.OpenKey("\\" + key_, false));  // absolute again
  EXPECT_EQ(r.CurrentPath(), key_);
  TStringList keys;
  r.GetKeyNames(&keys);
  keys.Sort();
  EXPECT_EQ(ItemsOf(keys), (Lines{"Deep", "Files"}));
  EXPECT_TRUE(r.KeyExists("Deep\\Er"));
  EXPECT_FALSE(r.DeleteKey(""));  // never the open key's whole tree by accident
  // "Deep" still holds the subkey "Er" with a value in it, so this passes only if the deletion
  // goes down the tree.
  EXPECT_TRUE(r.DeleteKey("Deep"));
  EXPECT_FALSE(r.KeyExists("Deep"));
  EXPECT_TRUE(r.KeyExists("Files"));
  r.CloseKey();
  EXPECT_EQ(r.CurrentKey(), nullptr);
  // With no key open, names resolve from the root again, so the full path is needed here where
  // "Files" was enough before.
  EXPECT_TRUE(r.KeyExists(key_ + "\\Files"));
}

TEST(MemIniFile, ReadsLoadedFileWithoutCase) {
  AnsiString path = TempIniPath("read.ini");
  // The content mixes CR LF and bare LF, puts blanks around a key and a section name, and opens
  // the window section twice in different case, so one load covers all of these.
  WriteBytes(path,
             "; opmerking\r\n"
             "[Window]\r\n"
             "Left = 10\r\n"
             "Hex=$1F\r\n"
             "CHex=0x10\r\n"
             "Bad=12abc\r\n"
             "Aan=1\r\n"
             "Uit=0\r\n"
             "Twee=2\r\n"
             "Woord=ja\r\n"
             "Leeg=\r\n"
             "\r\n"
             "[ options ]\n"
             "naam=\xE9\xE9n=twee\n"
             "[window]\n"
             "Extra=x\n");
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadString("WINDOW", "left", "?"), "10");
  EXPECT_EQ(ini.ReadString("Window", "Leeg", "?"), "");  // present but empty
  // The default is used both for a missing key and for a missing section, but not for a key that
  // is present with an empty value.
  EXPECT_EQ(ini.ReadString("Window", "ontbreekt", "?"), "?");
  EXPECT_EQ(ini.ReadString("Geen", "Left", "?"), "?");
  // Only the first "=" separates name and value; the second one belongs to the value.
  EXPECT_EQ(ini.ReadString("Options", "Naam", ""), "\xE9\xE9n=twee");
  EXPECT_EQ(ini.ReadString("window", "extra", ""), "x");  // a repeated section continues

  struct IntCase {
    const char* key;
    int value;
  };
  // Both hex notations count: $1F is 1 * 16 + 15 = 31 and 0x10 is 16. Text that is not a number as
  // a whole gives the default, so "12abc" becomes -1 and not 12.
  for (const IntCase& c : {IntCase{"Left", 10}, IntCase{"Hex", 31}, IntCase{"CHex", 16}, IntCase{"Bad", -1},
                           IntCase{"Woord", -1}, IntCase{"Leeg", -1}, IntCase{"ontbreekt", -1}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("Window", c.key, -1), c.value);
  }
  struct BoolCase {
    const char* key;
    bool def;
    bool value;
  };
  // Any stored number other than 0 counts as true, as the 2 shows. The missing key is asked with
  // both defaults to prove that the default itself comes back.
  for (const BoolCase& c : {BoolCase{"Aan", false, true}, BoolCase{"Uit", true, false}, BoolCase{"Twee", false, true},
                            BoolCase{"ontbreekt", true, true}, BoolCase{"ontbreekt", false, false}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadBool("Window", c.key, c.def), c.value);
  }

  TStringList list;
  ini.ReadSections(&list);
  // The repeated [window] adds no second entry, and the spelling met first is kept. The blanks
  // inside "[ options ]" are gone.
  EXPECT_EQ(ItemsOf(list), (Lines{"Window", "options"}));
  // The same list is reused for each query, so the expected single line also proves that its old
  // content is replaced.
  ini.ReadSection("options", &list);
  EXPECT_EQ(ItemsOf(list), (Lines{"naam"}));
  ini.ReadSectionValues("OPTIONS", &list);
  EXPECT_EQ(ItemsOf(list), (Lines{"naam=\xE9\xE9n=twee"}));
  EXPECT_TRUE(ini.SectionExists("window"));
  EXPECT_FALSE(ini.SectionExists("geen"));
  EXPECT_TRUE(ini.ValueExists("window", "HEX"));
  EXPECT_FALSE(ini.ValueExists("window", "geen"));
  DeleteFileA(path.c_str());
}

TEST(MemIniFile, WritesAndUpdatesTheFile) {
  AnsiString path = TempIniPath("write.ini");
  // Removes what an aborted earlier run may have left, because the test starts from an absent
  // file.
  DeleteFileA(path.c_str());
  {
    TMemIniFile ini(path);  // a missing file reads as empty
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), 0);
    ini.WriteString("Options", "Naam", "Jan");
    ini.WriteInteger("Options", "Getal", -3);
    ini.WriteBool("options", "Aan", true);
    ini.WriteBool("options", "Uit", false);
    ini.WriteString("OPTIONS", "naam", "Piet");  // replaces in place, with the name as given
    ini.WriteString("Files", "Laatste", "C:\\x.txt");
    ini.WriteString("Leeg", "weg", "1");
    // Deleting a key that does not exist changes nothing; "Laatste" is still in the result.
    ini.DeleteKey("Files", "ontbreekt");
    // Taking out its last key leaves the section in place, so "[Leeg]" is still written as a bare
    // header. EraseSection below removes the header too.
    ini.DeleteKey("Leeg", "weg");
    ini.WriteString("Weg", "a", "b");
    ini.EraseSection("weg");
    EXPECT_EQ(FileBytesOf(path), "(missing)");  // nothing on disk before UpdateFile
    ini.UpdateFile();
  }
  // Sections and keys keep the order in which they were first written, each section ends with a
  // blank line, and booleans are stored as 1 and 0. "naam=Piet" stands where "Naam=Jan" was.
  EXPECT_EQ(FileBytesOf(path),
            "[Options]\r\nnaam=Piet\r\nGetal=-3\r\nAan=1\r\nUit=0\r\n\r\n"
            "[Files]\r\nLaatste=C:\\x.txt\r\n\r\n"
            "[Leeg]\r\n\r\n");

  // A second object has to load from disk, so these reads test the saved file and not the first
  // object's memory.
  TMemIniFile again(path);
  EXPECT_EQ(again.ReadString("options", "NAAM", ""), "Piet");
  EXPECT_EQ(again.ReadInteger("options", "getal", 0), -3);
  EXPECT_FALSE(again.ReadBool("options", "uit", true));
  TStringList lines;
  again.GetStrings(&lines);
  EXPECT_EQ(lines.Get(0), "[Options]");

  // SetStrings replaces the content; Rename points it at another file.
  TStringList replacement;
  replacement.SetText("[Nieuw]\r\nk=v\r\n");
  again.SetStrings(&replacement);
  // Here "weg" is the default: the old section is gone, so the default comes back.
  EXPECT_EQ(again.ReadString("Options", "Naam", "weg"), "weg");
  EXPECT_EQ(again.ReadString("nieuw", "K", ""), "v");
  AnsiString other = TempIniPath("other.ini");
  WriteBytes(other, "[Ander]\r\nz=1\r\n");
  // With true as second argument the content of the new file is loaded: "ander" can be read at
  // once and "nieuw" has disappeared.
  again.Rename(other, true);
  EXPECT_EQ(again.FileName(), other);
  EXPECT_EQ(again.ReadInteger("ander", "z", 0), 1);
  EXPECT_EQ(again.ReadString("nieuw", "k", ""), "");
  again.Clear();
  EXPECT_EQ(again.ReadInteger("ander", "z", 0), 0);
  DeleteFileA(path.c_str());
  DeleteFileA(other.c_str());
}

TEST(SystemIniFile, RoundTripThroughProfileFunctions) {
  AnsiString path = TempIniPath("system.ini");
  DeleteFileA(path.c_str());
  {
    TSystemIniFile ini(path);
    ini.WriteString("Main", "Recent", "C:\\Stamboom");
    ini.WriteInteger("Main", "Aantal", 7);
    ini.WriteBool("Extra", "Aan", true);
    ini.UpdateFile();
    EXPECT_EQ(ini.ReadString("main", "recent", ""), "C:\\Stamboom");
    EXPECT_EQ(ini.ReadString("Main", "ontbreekt", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Main", "Aantal", 0), 7);
    EXPECT_TRUE(ini.ReadBool("Extra", "Aan", false));
    // Long enough that a small fixed read buffer would cut it off; the whole value has to come
    // back.
    std::string longValue(5000, 'x');
    ini.WriteString("Main", "Lang", longValue);
    EXPECT_EQ(ini.ReadString("Main", "Lang", ""), longValue);

    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(ItemsOf(list), (Lines{"Main", "Extra"}));
    ini.ReadSection("Main", &list);
    EXPECT_EQ(ItemsOf(list), (Lines{"Recent", "Aantal", "Lang"}));
    // "Lang" goes first, so that the expected lines below stay short.
    ini.DeleteKey("Main", "Lang");
    ini.ReadSectionValues("Main", &list);
    EXPECT_EQ(ItemsOf(list), (Lines{"Recent=C:\\Stamboom", "Aantal=7"}));
    ini.EraseSection("Extra");
    EXPECT_FALSE(ini.SectionExists("Extra"));
    EXPECT_TRUE(ini.ValueExists("Main", "aantal"));
  }
  DeleteFileA(path.c_str());
}

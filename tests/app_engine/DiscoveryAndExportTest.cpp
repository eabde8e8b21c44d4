#include <algorithm>

#include "EngineFixture.h"
#include "app/Backup.h"
#include "app/FolderDiscovery.h"
#include "app/LinkedDocs.h"
#include "app/MaterialScan.h"
#include "unicode/UniStringList.h"
#include "unicode/UniSystem.h"

using namespace kelnor;
using namespace kelnor::test;

TEST(FolderDiscovery, FindsFoldersWithOrWithoutTrailingBackslash) {
  TavrineFixture t;
  t.WriteExport({});
  for (const AnsiString& folder : {ExcludeTrailingPathDelimiter(t.ProgramFolder), t.ProgramFolder}) {
    SCOPED_TRACE(folder);
    TKelnorState s;
    t.Prepare(s);
    s.ProgramFolder = folder;
    MessageRecorder box;
    ASSERT_TRUE(GetAllFolders(s));
    EXPECT_TRUE(box.Texts.empty());
    EXPECT_EQ(s.ProfileIniName, "Profiel.ini");
    EXPECT_EQ(s.PluginFolder, t.PluginFolder);
    EXPECT_EQ(s.ReportFolder, t.ReportFolder);
    EXPECT_EQ(s.TemplateFilePath, t.PluginFolder + "gekoppelde_bestanden_a\\gekoppelde_bestanden.asj");
    EXPECT_EQ(s.ExportPathEdit, t.ExportPath);
    EXPECT_EQ(s.BackupFolder, t.Tree.Root() + "Backups\\");
    EXPECT_EQ(s.BackupTargetFolder, s.BackupFolder);
  }
}

TEST(FolderDiscovery, MissingKeysGiveDefaults) {
  TavrineFixture t(/*withReportSection=*/false);
  TKelnorState s;
  t.Prepare(s);
  s.BackupPathChoice = TBackupPathChoice::OwnFolder;  // not set in the settings
  MessageRecorder box;
  ASSERT_TRUE(GetAllFolders(s));
  EXPECT_EQ(s.PluginFolder, "[none]");
  EXPECT_EQ(s.ReportFolder, "[none]");
  EXPECT_EQ(s.TemplateFilePath, "[none]gekoppelde_bestanden_a\\gekoppelde_bestanden.asj");
  EXPECT_EQ(s.ExportPathEdit, "[none]");
  EXPECT_EQ(s.BackupTargetFolder, "[none]");
}

TEST(FolderDiscovery, MissingProgramFolderIsReportedAndChangesNothing) {
  TKelnorState s;
  s.PluginFolder = "keep";
  MessageRecorder box;
  EXPECT_FALSE(GetAllFolders(s));
  ASSERT_EQ(box.Texts.size(), 1u);
  EXPECT_EQ(box.Last(), "Tavrine programmafolder [none] bestaat niet");
  EXPECT_EQ(s.PluginFolder, "keep");
}

TEST(FolderDiscovery, InformationPageLines) {
  TavrineFixture t;
  TKelnorState s;
  t.Prepare(s);
  MessageRecorder box;
  GetAllFolders(s);
  BuildFolderInfo(s);
  ASSERT_EQ(s.InfoLines->Count(), 10);
  EXPECT_EQ(s.InfoLines->Get(3), "      Tavrine-profiel: Profiel");
  EXPECT_EQ(s.InfoLines->Get(7), "   Invoegpoepassingen: " + t.PluginFolder);
}

namespace {
// "Łódź Ζωή" and "Žižek Café" as Python's codecs write them, and the
// letters they stand for.
const std::string kOutsideUtf8 =
    "\xC5\x81\xC3\xB3"
    "d\xC5\xBA \xCE\x96\xCF\x89\xCE\xAE";
const std::string kOutsideUtf16Le(
    "\x41\x01\xF3\x00"
    "d\x00\x7A\x01 \x00\x96\x03\xC9\x03\xAE\x03",
    16);
const std::string kOutsideUtf16Be(
    "\x01\x41\x00\xF3\x00"
    "d\x01\x7A\x00 \x03\x96\x03\xC9\x03\xAE",
    16);
const std::string kCodePageCp1252 =
    "\x8Ei\x9E"
    "ek Caf\xE9";
const wchar_t kOutsideLetters[] = L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae";
const wchar_t kCodePageLetters[] = L"\u017Di\u017Eek Caf\u00e9";

// The ASCII parts of a file of a table below in the byte order of its row:
// one byte a character, or two with the zero first or last.
std::string EncodedTestAscii(const std::string& ascii, int unit) {
  if (unit == 1) return ascii;
  std::string out;
  for (const char c : ascii) out += unit == 2 ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// UTF-16 bytes of a name in either byte order, without a mark.
std::string Utf16Of(const wchar_t* name, bool bigEndian) {
  std::string out;
  for (const wchar_t* c = name; *c; ++c) {
    const char lo = char(*c & 0xFF), hi = char(*c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}
// Names whose UTF-16 bytes hold no pair a UTF-8 vote counts (Cyrillic,
// ideographs, letters beyond the basic plane) or vote for UTF-8 and do not
// decode as it (Latin-1 letters).
const wchar_t kIvan[] = L"\u0418\u0432\u0430\u043d";
const wchar_t kWang[] = L"\u738b\u79c0\u82f1";
const wchar_t kBeyond[] = L"opa \xD83D\xDE00 \xD840\xDC00";
const wchar_t kZoe[] = L"Zo\u00eb M\u00fcller";

struct TEncodingCase {
  const char* name;
  std::string mark;
  std::string letters;  // the name's bytes
  int unit;             // 1: bytes; 2: UTF-16LE; 3: UTF-16BE
  const wchar_t* wide;  // the name
};
}  // namespace

// Tavrine's program ini and profile in the encodings Tavrine may write
// them in, naming the profile and its folders outside the code page: each
// folder is found under its own name, the export in the report folder too.
TEST(FolderDiscovery, TavrinesIniFilesKeepEveryLetterInEachEncoding) {
  const TEncodingCase cases[] = {
      {"plain ASCII", "", "Familie", 1, L"Familie"},
      {"UTF-8 without mark", "", kOutsideUtf8, 1, kOutsideLetters},
      {"UTF-8 with mark", "\xEF\xBB\xBF", kOutsideUtf8, 1, kOutsideLetters},
      {"UTF-16LE with mark", "\xFF\xFE", kOutsideUtf16Le, 2, kOutsideLetters},
      {"UTF-16BE with mark", "\xFE\xFF", kOutsideUtf16Be, 3, kOutsideLetters},
      {"code page", "", kCodePageCp1252, 1, kCodePageLetters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TavrineFixture t;
    const std::string root = t.Tree.Root();
    const WideString name = c.wide, wideRoot = AnsiToWide(root);
    const auto ascii = [&](const std::string& text) { return EncodedTestAscii(text, c.unit); };
    ASSERT_TRUE(WriteWideBelow(t.ProgramFolder, L"Tavrine.iniprogram",
                               c.mark + ascii("[Main]\r\nRecent=" + root) + c.letters +
                                   ascii(".tvrf\r\n[Profile]\r\nIni=") + c.letters + ascii(".ini\r\n")));
    const std::string profile = c.mark + ascii("[PreferencesBackup]\r\nBackupFolder=" + root) + c.letters +
                                ascii("\\Backups\\\r\n[PreferencesReportPath]\r\nReportAndPlugin=" + root) + c.letters +
                                ascii("\\Plugins\\\r\nReport=" + root) + c.letters + ascii("\\Rapporten\\\r\n");
    ASSERT_TRUE(WriteWideBelow(t.ProgramFolder, name + L".ini", profile));
    ASSERT_TRUE(
        WriteWideBelow(root, name + L"\\Rapporten\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt", "/* kop\r\n"));
    TKelnorState s;
    t.Prepare(s);
    MessageRecorder box;
    ASSERT_TRUE(GetAllFolders(s));
    EXPECT_EQ(WidePathOf(s.ProfileIniName), name + L".ini");
    EXPECT_EQ(WidePathOf(s.BackupFolder), wideRoot + name + L"\\Backups\\");
    EXPECT_EQ(WidePathOf(s.PluginFolder), wideRoot + name + L"\\Plugins\\");
    EXPECT_EQ(WidePathOf(s.ReportFolder), wideRoot + name + L"\\Rapporten\\");
    EXPECT_EQ(WidePathOf(s.ExportPathEdit),
              wideRoot + name + L"\\Rapporten\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt");
    EXPECT_EQ(WidePathOf(RecentDatabase(s)), wideRoot + name + L".tvrf");
    EXPECT_TRUE(box.Texts.empty()) << box.Last();
    EXPECT_EQ(ReadWideBelow(t.ProgramFolder, name + L".ini"), profile) << "Tavrine's profile is only read";
  }
}

TEST(LinkedExport, Utf8DetectionTable) {
  TempTree tree;
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "C:\\a\\b.txt\r\n", true},
      {"utf8 accent", "caf\xC3\xA9", true},
      {"ansi accent", "caf\xE9.jpg", true},          // no continuation byte after it
      {"ansi before continuation", "a\xA9\xA9" "b\xA9", false},  // ASCII then continuation: bad
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString p = tree.Write(AnsiString(c.name) + ".txt", c.bytes);
    EXPECT_EQ(IsUtf8Text(AnsiToWide(p)), c.utf8);
  }
  EXPECT_FALSE(IsUtf8Text(AnsiToWide(tree.Root() + "missing.txt")));
}

TEST(LinkedExport, StrictUtf8DecodingEmptiesTheWholeText) {
  EXPECT_EQ(DecodeExportUtf8("caf\xC3\xA9"), L"caf\u00E9");
  EXPECT_EQ(DecodeExportUtf8("\xE2\x82\xAC"), L"\u20AC");
  EXPECT_EQ(DecodeExportUtf8("ok then caf\xE9."), L"");  // a lone ANSI accent
  EXPECT_EQ(DecodeExportUtf8("cut \xC3"), L"");          // cut off at the end
  // Four bytes: a letter beyond the basic plane, as two UTF-16 units (the
  // bytes as Python's codecs write U+1F600, U+20000 and U+10FFFF).
  EXPECT_EQ(DecodeExportUtf8("foto \xF0\x9F\x98\x80.jpg"), L"foto \xD83D\xDE00.jpg");
  EXPECT_EQ(DecodeExportUtf8("\xF0\xA0\x80\x80\xF4\x8F\xBF\xBF"), L"\xD840\xDC00\xDBFF\xDFFF");
  // No letter, or cut off: the whole text is refused.
  for (const char* bad : {"\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "a\xF0\x9F\x98", "\xF0\x9F\x98."})
    EXPECT_EQ(DecodeExportUtf8(bad), L"") << bad;
}

namespace {
struct ExportRun {
  TavrineFixture t;
  TKelnorState s;
  MessageRecorder box;
  ExportRun() { t.Prepare(s); }
  bool Open() {
    GetAllFolders(s);
    return OpenDocsFile(s);
  }
};
}  // namespace

TEST(LinkedExport, FullReadFillsListsAndMissingFiles) {
  ExportRun r;
  const AnsiString a = r.t.Tree.Write("Materiaal\\foto.jpg");
  const AnsiString b = r.t.Tree.Write("Materiaal\\sub\\foto.jpg");
  const AnsiString c = r.t.Tree.Write("Materiaal\\akte.pdf");
  const AnsiString missing = r.t.MaterialFolder + "weg.jpg";
  r.t.WriteExport({a, missing, b, "", c, a});
  ASSERT_TRUE(r.Open());
  EXPECT_TRUE(r.s.DocsFileLoaded);
  EXPECT_EQ(r.s.LinkedDocsFilePath, r.t.ExportPath);
  EXPECT_EQ(r.s.LinkedPathKeys->Count(), 3);
  EXPECT_EQ(r.s.LinkedFileOrderList->Count(), 3);
  ASSERT_EQ(r.s.LinkedPathList->Count(), 3);
  for (int i = 0; i < 3; ++i)  // the name at index i belongs to the path at index i
    EXPECT_EQ(r.s.LinkedNameList->Get(i), ExtractFileName(r.s.LinkedPathList->Get(i)));
  ASSERT_EQ(r.s.MissingFiles->Count(), 2);
  EXPECT_EQ(r.s.MissingFiles->Get(0), missing);
  EXPECT_EQ(r.s.MissingFiles->Get(1), "");
  EXPECT_EQ(r.s.MissingSummary->Get(1), "Gekoppelde bestanden in stamboom Familie: 3 st");
  EXPECT_EQ(r.s.MissingSummary->Get(2), "2 st niet bestaande en of foute bestanden gevonden");
  EXPECT_EQ(r.s.DatabaseName, "Familie.tvrf");
  EXPECT_EQ(r.s.DatabaseFolder, "C:\\Stamboom\\");
  EXPECT_EQ(r.s.MaterialFolder, ExcludeTrailingPathDelimiter(r.t.MaterialFolder));
  EXPECT_EQ(r.s.MaterialDrivePrefix, "C:\\");
  EXPECT_EQ(r.s.LinkedCountLabel, "3 gekoppelde bestanden");
}

TEST(LinkedExport, EncodingsTable) {
  struct Case {
    const char* name;
    std::string bom;
    bool utf8;
    bool readable;
  } cases[] = {
      {"UTF-8 without mark", "", true, true},
      {"UTF-8 with mark", "\xEF\xBB\xBF", true, false},
      {"ANSI accents", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRun r;
    const AnsiString accented = r.t.Tree.Write("Materiaal\\caf\xE9.jpg");
    r.t.WriteExport({accented}, c.bom, c.utf8);
    EXPECT_EQ(r.Open(), c.readable);
    EXPECT_EQ(r.s.LinkedPathKeys->Count(), c.readable ? 1 : 0);
    if (!c.readable) {
      EXPECT_EQ(r.box.Last(),
                "Dit is een bestand dat niet door Kelnor gelezen kan worden,\r\nverander de encoding in UTF-8 (zonder "
                "BOM)");
    }
  }
}

// A UTF-8 line naming a file outside the code page links that file, not
// its best-fit namesake; one naming no file is missing under its own name.
TEST(LinkedExport, NamesOutsideTheCodePageLinkTheirOwnFiles) {
  ExportRun r;
  const std::wstring material = AnsiToWide(r.t.MaterialFolder);
  // A phone's picture named with an emoji, and a name with an ideograph
  // beyond the basic plane: four bytes each in UTF-8.
  const wchar_t* beyond = L"opa \xD83D\xDE00 \xD840\xDC00.jpg";
  for (const wchar_t* name : {L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg", L"1921_L\u00f3dz_W\u00f3jcik.jpg",
                              L"Gda\u0144sk\\akte.jpg", L"Gdansk\\akte.jpg", beyond}) {
    CreateDirectoryW((material + L"Gda\u0144sk").c_str(), nullptr);
    CreateDirectoryW((material + L"Gdansk").c_str(), nullptr);
    HANDLE h = CreateFileW((material + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  // The export as the template writes it: UTF-8 without mark.
  const std::string folder = r.t.MaterialFolder;
  r.t.WriteExportBytes("/* kop\r\n/* Familie\r\n/* C:\\Stamboom\\Familie.tvrf\r\n/* " +
                       ExcludeTrailingPathDelimiter(folder) + "\r\n" + folder +
                       "1921_\xC5\x81\xC3\xB3" "d\xC5\xBA_W\xC3\xB3jcik.jpg\r\n" + folder +
                       "Gda\xC5\x84sk\\akte.jpg\r\n" + folder + "1931_\xCE\x96\xCF\x89\xCE\xAE.jpg\r\n" + folder +
                       "opa \xF0\x9F\x98\x80 \xF0\xA0\x80\x80.jpg\r\n");
  ASSERT_TRUE(r.Open()) << r.box.Last();
  std::vector<std::wstring> linked, missing;
  for (int i = 0; i < r.s.LinkedFileOrderList->Count(); ++i) linked.push_back(WidePathOf(r.s.LinkedFileOrderList->Get(i)));
  for (int i = 0; i < r.s.MissingFiles->Count(); ++i) missing.push_back(WidePathOf(r.s.MissingFiles->Get(i)));
  EXPECT_EQ(linked, (std::vector<std::wstring>{material + L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg",
                                                material + L"Gda\u0144sk\\akte.jpg", material + beyond}));
  EXPECT_EQ(missing, std::vector<std::wstring>{material + L"1931_\u0396\u03c9\u03ae.jpg"});

  // The material list then shows the namesakes as not linked, and only them.
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
  std::vector<std::wstring> shown;
  for (int i = 0; i < r.s.ShownPathList->Count(); ++i) shown.push_back(WidePathOf(r.s.ShownPathList->Get(i)));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::wstring>{material + L"1921_L\u00f3dz_W\u00f3jcik.jpg", material + L"Gdansk\\akte.jpg"}));
}

TEST(LinkedExport, FirstLineWithoutCommentMarkIsAnEntry) {
  ExportRun r;
  const AnsiString a = r.t.Tree.Write("Materiaal\\a.jpg");
  r.t.Tree.Write(r.t.ExportPath.substr(r.t.Tree.Root().size()),
                 "Lijst\r\n/* Familie\r\n/* C:\\S\\F.tvrf\r\n/* " + ExcludeTrailingPathDelimiter(r.t.MaterialFolder) +
                     "\r\n" + a + "\r\n");
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.s.MissingFiles->Count(), 1);
  EXPECT_EQ(r.s.MissingFiles->Get(0), "Lijst");
}

TEST(LinkedExport, MissingExportIsReported) {
  ExportRun r;
  r.s.ExportPathEdit = r.t.ExportPath;
  EXPECT_FALSE(OpenDocsFile(r.s));
  EXPECT_EQ(r.s.LinkedDocsFilePath, "[none]");
  EXPECT_EQ(r.box.Last(),
            "Bestand alle_gekoppelde_bestanden.txtbestaat niet,\n\rmaak het alsnog aan met het sjaboon in Tavrine");
}

TEST(LinkedExport, ReopeningLeavesNoNamesOfTheEarlierFile) {
  ExportRun r;
  const AnsiString a = r.t.Tree.Write("Materiaal\\a.jpg");
  const AnsiString b = r.t.Tree.Write("Materiaal\\b.jpg");
  r.t.WriteExport({a, b});
  ASSERT_TRUE(r.Open());
  r.t.WriteExport({b});
  ASSERT_TRUE(OpenDocsFile(r.s));
  ASSERT_EQ(r.s.LinkedNameList->Count(), 1);
  EXPECT_EQ(r.s.LinkedNameList->Get(0), "b.jpg");
}

// The header read labels the material folder; the full read shows it bare.
TEST(LinkedExport, FullReadShowsTheBareMaterialFolder) {
  ExportRun r;
  r.t.WriteExport({});
  r.s.ExportPathEdit = r.t.ExportPath;
  ReadDocsFileHeader(r.s);
  EXPECT_EQ(r.s.MaterialFolderLabel, "Materialmap: " + r.s.MaterialFolder);
  OpenDocsFile(r.s);
  EXPECT_FALSE(r.s.MaterialFolder.empty());
  EXPECT_EQ(r.s.MaterialFolderLabel, r.s.MaterialFolder);
}

// The header read takes its lines from the full read's decoding: a family
// tree and material folder named with letters outside the code page show
// them from the start, in each encoding an export comes in, and the full
// read afterwards agrees. An export that does not decode leaves the header
// as it was.
TEST(LinkedExport, HeaderReadKeepsEveryLetterInEachEncoding) {
  const TEncodingCase cases[] = {
      {"UTF-8 without mark", "", kOutsideUtf8, 1, kOutsideLetters},
      // The full read asks for the export without the mark: the header
      // read leaves the header too.
      {"UTF-8 with mark", "\xEF\xBB\xBF", kOutsideUtf8, 1, nullptr},
      {"UTF-16LE with mark", "\xFF\xFE", kOutsideUtf16Le, 2, kOutsideLetters},
      {"UTF-16BE with mark", "\xFE\xFF", kOutsideUtf16Be, 3, kOutsideLetters},
      // UTF-16 by its mark, whatever its bytes vote for.
      {"UTF-16LE Cyrillic", "\xFF\xFE", Utf16Of(kIvan, false), 2, kIvan},
      {"UTF-16BE Cyrillic", "\xFE\xFF", Utf16Of(kIvan, true), 3, kIvan},
      {"UTF-16LE ideographs", "\xFF\xFE", Utf16Of(kWang, false), 2, kWang},
      {"UTF-16BE ideographs", "\xFE\xFF", Utf16Of(kWang, true), 3, kWang},
      {"UTF-16LE beyond the basic plane", "\xFF\xFE", Utf16Of(kBeyond, false), 2, kBeyond},
      {"UTF-16BE beyond the basic plane", "\xFE\xFF", Utf16Of(kBeyond, true), 3, kBeyond},
      {"UTF-16LE Latin-1", "\xFF\xFE", Utf16Of(kZoe, false), 2, kZoe},
      {"UTF-16BE Latin-1", "\xFE\xFF", Utf16Of(kZoe, true), 3, kZoe},
      // Letters of the code page, two of them after an ASCII letter and
      // before a continuation byte: the bytes vote against UTF-8.
      {"code page", "", kCodePageCp1252, 1, kCodePageLetters},
      // A lone accent looks like UTF-8 and does not decode: the header
      // stays (wide null).
      {"code page that does not decode", "", "Caf\xE9", 1, nullptr},
      // A UTF-8 mark before letters of the code page: the wide list takes
      // the bytes that are no UTF-8 in the code page, and the bytes do not
      // look like UTF-8; the header and the full read show those letters.
      {"UTF-8 mark before the code page", "\xEF\xBB\xBF", kCodePageCp1252, 1, kCodePageLetters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRun r;
    const std::string root = r.t.Tree.Root();
    const auto ascii = [&](const std::string& text) { return EncodedTestAscii(text, c.unit); };
    r.t.WriteExportBytes(c.mark + ascii("/* alle gekoppelde bestanden\r\n/* ") + c.letters + ascii("\r\n/* C:\\") +
                         c.letters + ascii("\\") + c.letters + ascii(".tvrf\r\n/* " + root) + c.letters +
                         ascii("\\Materiaal\r\n" + root) + c.letters + ascii("\\Materiaal\\akte.jpg\r\n"));
    GetAllFolders(r.s);
    r.s.DatabaseName = "Vorige.tvrf";
    r.s.MaterialFolderEdit = r.s.MaterialFolder = root + "Vorige";
    r.s.MaterialFolderLabel = "Materialmap: " + r.s.MaterialFolder;
    ReadDocsFileHeader(r.s);
    EXPECT_TRUE(r.box.Texts.empty());
    if (!c.wide) {
      EXPECT_EQ(r.s.DatabaseName, "Vorige.tvrf");
      EXPECT_EQ(r.s.MaterialFolderEdit, root + "Vorige");
      EXPECT_EQ(r.s.MaterialFolder, root + "Vorige");
      EXPECT_EQ(r.s.MaterialFolderLabel, "Materialmap: " + root + "Vorige");
      EXPECT_FALSE(OpenDocsFile(r.s));  // the full read names the fault
      EXPECT_EQ(r.box.Texts.size(), 1u);
      continue;
    }
    const WideString name = c.wide;
    const WideString material = AnsiToWide(root) + name + L"\\Materiaal";
    EXPECT_EQ(WidePathOf(r.s.DatabaseName), name + L".tvrf");
    EXPECT_EQ(WidePathOf(r.s.DatabaseLabel), L"Stamboom: " + name + L".tvrf");
    EXPECT_EQ(WidePathOf(r.s.DatabaseStatus), L" Actuele database: " + name + L".tvrf [Profiel]");
    EXPECT_EQ(WidePathOf(r.s.DatabaseFolder), L"C:\\" + name + L"\\");
    EXPECT_EQ(WidePathOf(r.s.MaterialFolderEdit), material);
    EXPECT_EQ(WidePathOf(r.s.MaterialFolder), material);
    EXPECT_EQ(WidePathOf(r.s.MaterialFolderLabel), L"Materialmap: " + material);
    EXPECT_EQ(r.s.MaterialDrivePrefix, root.substr(0, 3));

    // The full read of the same file: the same header, and the linked file found under its own name.
    const WideString header[] = {WidePathOf(r.s.DatabaseName), WidePathOf(r.s.DatabaseFolder),
                                 WidePathOf(r.s.MaterialFolder)};
    ASSERT_TRUE(CreateDirectoryW((AnsiToWide(root) + name).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(material.c_str(), nullptr));
    HANDLE h = CreateFileW((material + L"\\akte.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(OpenDocsFile(r.s)) << r.box.Last();
    EXPECT_EQ(WidePathOf(r.s.DatabaseName), header[0]);
    EXPECT_EQ(WidePathOf(r.s.DatabaseFolder), header[1]);
    EXPECT_EQ(WidePathOf(r.s.MaterialFolder), header[2]);
    ASSERT_EQ(r.s.LinkedFileOrderList->Count(), 1);
    EXPECT_EQ(WidePathOf(r.s.LinkedFileOrderList->Get(0)), material + L"\\akte.jpg");
  }
}

TEST(LinkedExport, HeaderReadSetsFoldersAndSwallowsShortFiles) {
  ExportRun r;
  r.t.WriteExport({});
  r.s.ExportPathEdit = r.t.ExportPath;
  ReadDocsFileHeader(r.s);
  EXPECT_EQ(r.s.DatabaseName, "Familie.tvrf");
  EXPECT_EQ(r.s.MaterialFolderEdit, ExcludeTrailingPathDelimiter(r.t.MaterialFolder));
  EXPECT_EQ(r.s.MaterialFolderLabel, "Materialmap: " + r.s.MaterialFolder);
  EXPECT_EQ(r.s.PluginFolder, r.t.PluginFolder);

  TKelnorState s2;
  r.t.Tree.Write("kort.txt", "/* a\r\n/* Kort\r\n");
  s2.ExportPathEdit = r.t.Tree.Root() + "kort.txt";
  ReadDocsFileHeader(s2);  // fewer than four lines: no error
  EXPECT_EQ(s2.DatabaseName, "Kort.tvrf");  // what came before the missing line
  EXPECT_EQ(s2.DatabaseFolder, "");
}

// The export's existence check lists each folder once and answers exactly
// as FileExists does, for every kind of entry an export may hold.
TEST(LinkedExport, ExistenceCheckAnswersAsFileExists) {
  TempTree tree;
  const AnsiString a = tree.Write("Materiaal\\map\\Foto.JPG");
  tree.Write("Materiaal\\map\\caf\xE9.jpg");
  tree.Write("Materiaal\\map\\a`b{c}^_@[x]1.jpg");
  tree.Write("Materiaal\\map\\verborgen.txt");
  SetFileAttributesA((tree.Root() + "Materiaal\\map\\verborgen.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  tree.Mkdir("Materiaal\\map\\sub");
  const AnsiString dir = tree.Root() + "Materiaal\\map\\";
  const AnsiString entries[] = {
      a,                                             // as written
      dir + "foto.jpg",                              // other case
      dir + "CAF\xC9.JPG",                           // other case, accent
      dir + "verborgen.txt",                         // hidden
      dir + "weg.jpg",                               // missing in a listed folder
      dir + "sub",                                   // a folder, not a file
      dir + "sub\\",                                 // no name
      dir + "Foto.JPG.",                             // trailing dot
      dir + "..\\map\\Foto.JPG",                     // a detour
      tree.Root() + "Materiaal/map/Foto.JPG",        // forward slashes
      tree.Root() + "bestaat_niet\\Foto.JPG",        // a folder that does not exist
      "Foto.JPG",                                    // relative
      "",                                            // empty line
      dir + "F*.JPG",                                // wildcard
      dir + "Foto.JPG ",                             // trailing blank
      dir + "Foto.JPG. .",                           // trailing dots and blanks
      dir + "FOTO~1.JPG",                            // the short name
      dir + "Foto.JPG::$DATA",                       // the file's data stream
      dir + "nul",                                   // a device
      dir + "Con.txt",                               // a device with extension
      dir + "caf\xE9.jpg",                           // accent, as written
      dir + "CAF\xC9 2.JPG",                         // accent, missing
      dir + "A`B{C}^_@[X]1.JPG",                     // ASCII signs that have no case
      dir + "a`b{c}^_@[x]1.jpg",                     // the same as written
      dir + "a`b{c}^_@[x]2.jpg",                     // missing
      dir + "..\\map\\weg.jpg",                      // a detour to a missing file
      tree.Root() + "bestaat_niet\\weg.jpg",         // missing in a missing folder
  };
  TExistingFiles existing;
  int found = 0;
  for (const AnsiString& e : entries) {
    EXPECT_EQ(existing.Exists(e), FileExists(e)) << e;
    found += FileExists(e) ? 1 : 0;
  }
  EXPECT_GE(found, 4);
  // The first entries of a listed folder need no check of their own, and
  // neither does a plain name that the listing does not show.
  TExistingFiles again;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(again.Exists(entries[i])) << entries[i];
  EXPECT_FALSE(again.Exists(dir + "weg.jpg"));
  EXPECT_FALSE(again.Exists(dir + "WEG 2.jpeg"));
  EXPECT_EQ(again.SingleChecks(), 0);
}

// Paths past the length the system's narrow calls take are not files for
// FileExists, even when a listing of their folder shows the name.
TEST(LinkedExport, ExistenceCheckOfOverlongPathsAnswersAsFileExists) {
  TempTree tree;
  const AnsiString dir = tree.Mkdir("lang");
  for (size_t length = MAX_PATH - 3; length <= MAX_PATH + 2; ++length) {
    const AnsiString path = dir + AnsiString(length - dir.size() - 4, 'n') + ".jpg";
    ASSERT_EQ(path.size(), length);
    const WideString wide = L"\\\\?\\" + AnsiToWide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << length;
    CloseHandle(h);
    TExistingFiles existing;
    EXPECT_EQ(existing.Exists(path), FileExists(path)) << length;
    EXPECT_EQ(existing.Exists(UpperCase(path)), FileExists(UpperCase(path))) << length;
    DeleteFileW(wide.c_str());
  }
}

// The export's lines, read directly from its bytes where that is safe, are
// those of the reading through the wide text file: loaded in the system
// code page, joined, converted back byte for byte, decoded and split, each
// line the path text of what it says; a UTF-16 one as its mark reads it.
TEST(LinkedExport, LoadedLinesMatchTheWideRoundTrip) {
  TempTree tree;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"CR LF", "/* a\r\nC:\\m\\caf\xC3\xA9.jpg\r\n"},
      {"LF only, no last break", "een\ntwee\n\ndrie"},
      {"CR only", "een\rtwee\r"},
      {"LF CR", "een\n\rtwee"},
      {"blank lines and blanks", "\r\n  \r\n\r\nx \r\n"},
      {"euro and accents", "\xE2\x82\xAC \xC3\xA9\xC3\xAB\r\n\xC3\x89"},
      {"plain and accented lines mixed", "/* kop\r\nC:\\a.jpg\r\nC:\\caf\xC3\xA9.jpg\r\n\r\nC:\\b.jpg\nC:\\\xC3\xA9\r"},
      {"outside the code page", "\xC4\x80 \xE2\x84\xA2 \xCE\xA9 \xEF\xBC\x8D\r\nx\xE2\x80\xA9y\r\n"},
      {"line separator",
       "a\xE2\x80\xA8"
       "b\r\n"},
      {"long break",
       "a\xC0\x8D\nb\r\xC0\x8A"
       "c"},
      {"long NUL",
       "a\xC0\x80"
       "b\r\n"},
      {"NUL byte", std::string("a\r\nb\0c\r\nd", 9)},
      {"lead before break", "caf\xC3\r\n\xA9"},
      {"cut off", "caf\xC3"},
      {"lone accent", "caf\xE9 \xC3\xA9\r\n"},
      {"ANSI accents", "caf\xE9\xA9 ok\r\n\xA9"},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n"},
      {"UTF-8 mark, malformed",
       "\xEF\xBB\xBF"
       "caf\xE9\r\n"},
      {"UTF-16 mark", std::string("\xFF\xFE"
                                  "a\0\r\0\n\0\xE9\0",
                                  10)},
      {"UTF-16 big-endian mark", std::string("\xFE\xFF\0a\0\r\0\n\x04\x18\0\xE9", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString path = tree.Write(AnsiString(c.name) + ".txt", c.bytes);
    // The reference reading.
    TUniStringList wide;
    wide.LoadFromFile(AnsiToWide(path));
    bool readable = true;
    TStringList expected;
    const bool utf16 = c.bytes.compare(0, 2, "\xFF\xFE") == 0 || c.bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (!utf16 && IsUtf8Text(AnsiToWide(path))) {
      const WideString raw = wide.GetTextStr();
      const WideString text = DecodeExportUtf8(WideToAnsi(raw));
      readable = !(text.empty() && !raw.empty());
      if (readable) expected.SetText(PathTextOf(text));
    } else {
      for (int i = 0; i < wide.GetCount(); ++i) expected.Add(PathTextOf(wide.Get(i)));
    }
    TStringList lines;
    lines.Add("earlier");
    EXPECT_EQ(LoadExportLines(path, &lines), readable);
    std::vector<AnsiString> got, want;
    for (int i = 0; i < lines.Count(); ++i) got.push_back(lines.Get(i));
    for (int i = 0; i < expected.Count(); ++i) want.push_back(expected.Get(i));
    EXPECT_EQ(got, want);
  }
}

// A large export fills the linked lists as adding its entries one by one
// fills them: keys sorted without case and a later equal key dropped with
// its entry, full paths sorted, names beside their paths, file order kept;
// on one drive letter, across two, and with names the locale weighs apart.
TEST(LinkedExport, LargeExportFillsListsAsAddingOneByOne) {
  struct Case {
    const char* what;
    bool secondDrive;
    const char* extra;  // a name part that is not plain
  } cases[] = {
      {"one drive, plain names", false, ""},
      {"two drive letters", true, ""},
      {"hyphens and accents", false, "-caf\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportRun r;
    std::vector<AnsiString> entries;
    for (int i = 0; i < 90; ++i) {
      const AnsiString path = r.t.Tree.Write("Materiaal\\map" + IntToStr(i % 4) + "\\Scan_" + IntToStr((i * 37) % 90) +
                                             (i % 9 == 0 ? c.extra : "") + ".jpg");
      entries.push_back(i % 5 == 1 ? UpperCase(path) : path);
      if (i % 7 == 0) entries.push_back(LowerCase(path));  // the same document again
      if (c.secondDrive && i % 6 == 0) entries.push_back("Q:" + path.substr(2));
      if (i % 11 == 0) entries.push_back(r.t.MaterialFolder + "weg_" + IntToStr(i) + ".jpg");
    }
    r.t.WriteExport(entries, "", true);
    ASSERT_TRUE(r.Open()) << r.box.Last();
    // The reference: the entries added one by one to lists of the same kind.
    TStringList keys, paths, order;
    keys.SetSorted(true);
    keys.SetDuplicates(dupError);
    paths.SetSorted(true);
    paths.SetDuplicates(dupIgnore);
    for (const AnsiString& e : entries) {
      if (!FileExists(e)) continue;
      try {
        keys.Add(e.substr(3));
      } catch (const EStringListError&) {
        continue;
      }
      paths.Add(e);
      order.Add(e);
    }
    std::vector<AnsiString> names;
    for (int i = 0; i < paths.Count(); ++i) names.push_back(ExtractFileName(paths.Get(i)));
    auto items = [](TStrings* l) {
      std::vector<AnsiString> v;
      for (int i = 0; i < l->Count(); ++i) v.push_back(l->Get(i));
      return v;
    };
    EXPECT_GE(keys.Count(), 64);
    EXPECT_EQ(items(r.s.LinkedPathKeys.get()), items(&keys));
    EXPECT_EQ(items(r.s.LinkedPathList.get()), items(&paths));
    EXPECT_EQ(items(r.s.LinkedNameList.get()), names);
    EXPECT_EQ(items(r.s.LinkedFileOrderList.get()), items(&order));
    EXPECT_EQ(items(r.s.LinkedFilterSource.get()), items(&order));
    EXPECT_EQ(r.s.MissingFiles->Count(), 9);
  }
}

#include "EngineFixture.h"

#include "framework/base/Stream.h"

namespace kelnor::test {

namespace {
int counter = 0;

void RemoveTree(const AnsiString& dir) {
  TSearchRec rec;
  if (FindFirst(dir + "*.*", faAnyFile, rec) == 0) {
    do {
      if (rec.Name == "." || rec.Name == "..") continue;
      const AnsiString p = dir + rec.Name;
      SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (rec.Attr & faDirectory)
        RemoveTree(p + "\\");
      else
        DeleteFileA(p.c_str());
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  RemoveDirectoryA(ExcludeTrailingPathDelimiter(dir).c_str());
}
}  // namespace

TempTree::TempTree() {
  root_ = GetTempDir() + "kelnor_engine_" + IntToStr(GetCurrentProcessId()) + "_" + IntToStr(++counter) + "\\";
  RemoveTree(root_);
  ForceDirectories(root_);
}

TempTree::~TempTree() { RemoveTree(root_); }

AnsiString TempTree::Write(const AnsiString& relative, const std::string& bytes) {
  const AnsiString path = root_ + relative;
  ForceDirectories(ExtractFileDir(path));
  TFileStream f(path, fmCreate);
  if (!bytes.empty()) f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return path;
}

AnsiString TempTree::Mkdir(const AnsiString& relative) {
  const AnsiString path = root_ + relative;
  ForceDirectories(path);
  return IncludeTrailingPathDelimiter(path);
}

MessageRecorder::MessageRecorder(int answer) {
  Seams().MessageBox = [this, answer](HWND, const AnsiString& text, const AnsiString&, UINT) {
    Texts.push_back(text);
    return answer;
  };
}

TavrineFixture::TavrineFixture(bool withReportSection) {
  ProgramFolder = Tree.Mkdir("Program Files\\Tavrine");
  ReportFolder = Tree.Mkdir("Tavrine\\Rapporten");
  PluginFolder = Tree.Mkdir("Tavrine\\Plugins");
  MaterialFolder = Tree.Mkdir("Materiaal");
  Tree.Write("Program Files\\Tavrine\\Tavrine.iniprogram", "[Main]\r\nRecent=x\r\n[Profile]\r\nIni=Profiel.ini\r\n");
  std::string profile = "[PreferencesBackup]\r\nBackupFolder=" + Tree.Root() + "Backups\\\r\n";
  if (withReportSection)
    profile += "[PreferencesReportPath]\r\nReportAndPlugin=" + PluginFolder + "\r\nReport=" + ReportFolder + "\r\n";
  Tree.Write("Program Files\\Tavrine\\Profiel.ini", profile);
  ExportPath = ReportFolder + "gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt";
}

void TavrineFixture::WriteExport(const std::vector<AnsiString>& entries, const std::string& bom, bool utf8) {
  AnsiString text = "/* alle gekoppelde bestanden\r\n/* Familie\r\n/* C:\\Stamboom\\Familie.tvrf\r\n/* " +
                    ExcludeTrailingPathDelimiter(MaterialFolder) + "\r\n";
  for (const AnsiString& e : entries) text += e + "\r\n";
  Tree.Write(ExportPath.substr(Tree.Root().size()), bom + (utf8 ? AnsiToUtf8(text) : text));
}

void TavrineFixture::Prepare(TKelnorState& s) const {
  s.SettingsFolder = Tree.Root() + "Settings\\";
  ForceDirectories(s.SettingsFolder);
  s.SettingsFilePath = s.SettingsFolder + "Kelnor2.ini";
  s.ProgramFolder = ExcludeTrailingPathDelimiter(ProgramFolder);
}

}  // namespace kelnor::test

/*
 * Answers message boxes from memory and builds a Tavrine installation on disk, with a profile
 * naming its backup, plug-in and report folders.
 */
#include "EngineFixture.h"

namespace kelnor::test {

MessageRecorder::MessageRecorder(int answer) {
  // The handler captures this, so a recorder must stay where it was built while installed.
  Seams().MessageBox = [this, answer](HWND, const AnsiString& text, const AnsiString&, UINT) {
    Texts.push_back(text);
    return answer;
  };
}

TavrineFixture::TavrineFixture(bool withReportSection) : TavrineInstallation("kelnor_engine_") {
  PluginFolder = Tree.Mkdir("Tavrine\\Plugins");
  WriteRecent("x");
  std::string profile = "[PreferencesBackup]\r\nBackupFolder=" + Tree.Root() + "Backups\\\r\n";
  if (withReportSection)
    profile += "[PreferencesReportPath]\r\nReportAndPlugin=" + PluginFolder + "\r\nReport=" + ReportFolder + "\r\n";
  WriteProfile(profile);
}

void TavrineFixture::WriteExport(const std::vector<AnsiString>& entries, const std::string& bom, bool utf8) {
  const AnsiString text = ExportText("C:\\Stamboom\\Familie.tvrf", entries);
  // The mark is joined on after the conversion, so its bytes stay as given.
  WriteExportBytes(bom + (utf8 ? AnsiToUtf8(text) : text));
}

}  // namespace kelnor::test

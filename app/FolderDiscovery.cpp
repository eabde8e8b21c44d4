/*
 * Reads the program's ini files and fills the folder fields of TKelnorState from them. The chain
 * runs in two steps: an ini in the program folder names the profile ini, and the backup, plug-in
 * and report folders come from that profile. GetAllFolders runs the chain and stores the results;
 * BuildFolderInfo then only prints what the state holds, so it has to run after it.
 */
#include "app/FolderDiscovery.h"

#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"

namespace kelnor {

namespace {
// Turns the out-parameter of IniReadString into a return value. Here it reads the settings file,
// while the TIniFile reader below takes the other program's files.
AnsiString ReadIni(const char* section, const char* key, const char* def, const AnsiString& path) {
  AnsiString value;
  IniReadString(section, key, def, value, path);
  return value;
}
}  // namespace

AnsiString ReadTavrineIni(const AnsiString& section, const AnsiString& key, const AnsiString& def,
                          const AnsiString& path) {
  return TIniFile(path, TIniText::OtherProgram).ReadString(section, key, def);
}

AnsiString ReadProfileIniName(const TKelnorState& s) {
  return ReadTavrineIni("Profile", "Ini", "Tavrine.ini",
                        IncludeSingleBackslash(s.ProgramFolder) + "Tavrine.iniprogram");
}

AnsiString ProfileIniPath(const TKelnorState& s) { return IncludeSingleBackslash(s.ProgramFolder) + s.ProfileIniName; }

AnsiString ReadBackupFolder(const TKelnorState& s) {
  return ReadTavrineIni("PreferencesBackup", "BackupFolder", "[none]", ProfileIniPath(s));
}

AnsiString ReadPluginFolder(const TKelnorState& s) {
  return ReadTavrineIni("PreferencesReportPath", "ReportAndPlugin", "[none]", ProfileIniPath(s));
}

AnsiString ReadReportFolder(const TKelnorState& s) {
  return ReadTavrineIni("PreferencesReportPath", "Report", "[none]", ProfileIniPath(s));
}

bool GetAllFolders(TKelnorState& s) {
  if (s.ProgramFolder == kNone || !DirectoryExists(s.ProgramFolder)) {
    KelnorMessage("Tavrine programmafolder " + s.ProgramFolder + " bestaat niet", kmInformation);
    return false;
  }
  // Must come first: the backup, plug-in and report readers build their path from s.ProfileIniName
  // through ProfileIniPath. Set later, they would read the profile of the previous run.
  s.ProfileIniName = ReadProfileIniName(s);
  s.BackupFolder = ReadBackupFolder(s);
  s.OwnBackupFolder = ReadIni("backup", "cAndersPad", "[none]", s.SettingsFilePath);
  // The own folder counts only when the user chose it; otherwise the target is the folder named in
  // the profile.
  s.BackupTargetFolder = s.BackupPathChoice == TBackupPathChoice::OwnFolder ? s.OwnBackupFolder : s.BackupFolder;
  s.PluginFolder = ReadPluginFolder(s);
  s.TemplateFilePath = s.PluginFolder + "gekoppelde_bestanden_a\\gekoppelde_bestanden.asj";
  s.ReportFolder = ReadReportFolder(s);
  const AnsiString exportPath = ReadReportFolder(s) + "gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt";
  s.ExportPathEdit = FileExists(exportPath) ? exportPath : kNone;
  return true;
}

// Replaces the previous lines. The profile shows without its extension, so "Tavrine.ini" is listed
// as "Tavrine".
void BuildFolderInfo(TKelnorState& s) {
  TStrings* m = s.InfoLines.get();
  m->Clear();
  m->Add(" Informatie over mappen etc ...");
  m->Add("");
  m->Add("          Tavrine-map: " + s.ProgramFolder);
  m->Add("      Tavrine-profiel: " + ChangeFileExt(ExtractFileName(s.ProfileIniName), ""));
  m->Add("     Actieve database: " + s.DatabaseName);
  m->Add("    Pad naar database: " + s.DatabaseFolder);
  m->Add("        Materiaal-map: " + s.MaterialFolder);
  m->Add("   Invoegpoepassingen: " + s.PluginFolder);
  m->Add("       Rapportuitvoer: " + s.ReportFolder);
  m->Add(" Veiligheidskopie-map: " + s.BackupTargetFolder);
}

}  // namespace kelnor

// The tools that change material files on disk: delete to the Recycle Bin,
// the safe rename under the rename dialog, and adding or removing the marker
// text ("toevoeging") on a collected list of files. They work on the shared
// state and on small inputs the window hands over (the selected rows, the
// lines of the collected list); what only the window can do goes through
// the TKelnorView callbacks. Before calling, the window copies its control
// values into the state (marker text, marker kind, names or paths shown).
#pragma once

#include <memory>
#include <vector>

#include "app/KelnorState.h"
#include "support/kwdMemo.h"

namespace kelnor {

// A memo of file paths (the collected list of "Voor- en achtervoegsels"):
// a wide window, so each path shows with its own letters. PathLines() are
// its lines as path texts (framework/base/Files.h): a line read is the
// path text of the line shown, a line written shows the path it names.
class TPathListMemo : public TkwdMemo {
 public:
  explicit TPathListMemo(TComponent* owner);
  ~TPathListMemo() override;
  TStrings* PathLines() const { return pathLines_.get(); }

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;

 private:
  std::unique_ptr<TStrings> pathLines_;
};

// Section and keys of the settings these tools read and write.
inline const AnsiString kOptionsSection = "options";
inline const AnsiString kKeyCheckExt = "cbCheckExt";
inline const AnsiString kKeyUpdateLijst = "cbUpdateLijst";
inline const AnsiString kKeyNew = "cNew";

inline const AnsiString kRenameErrorText = "Er is een fout opgetreden in het hernoemen van het bestand";
inline const AnsiString kNoFilesToEditText = "Er zijn geen bestanden aanwezig om te bewerken";
// Delete asks about one file at a time, and says why it asks nothing.
inline const AnsiString kNothingSelectedToDeleteText =
    "Er is geen bestand geselecteerd: selecteer eerst het bestand dat u wilt verwijderen.";
inline const AnsiString kSeveralSelectedToDeleteText =
    " bestanden geselecteerd: Kelnor verwijdert een bestand tegelijk, selecteer alleen het bestand dat u wilt "
    "verwijderen.";
// "Verwijder toevoeging" when no collected file carries the marker.
inline const AnsiString kNoMarkerToRemoveText = "Geen van de verzamelde bestanden heeft de toevoeging ";

// Renames a file inside its own folder and never replaces another file.
// Refused (false): a new name that is empty, holds a character that a file
// name may not hold (\ / : * ? " < > | or a control character), or lies in
// another folder; a target that already exists, unless it is the same file
// with other capitals; and whatever the file system refuses.
bool RenameMaterialFile(const AnsiString& oldPath, const AnsiString& newPath);
// The same; a refusal puts into reason why, as a Dutch sentence that names
// the new name (as path text, so a message box shows its own letters).
bool RenameMaterialFile(const AnsiString& oldPath, const AnsiString& newPath, AnsiString& reason);
// Why oldPath cannot take newPath before anything is tried on disk: a name
// Windows cannot hold (empty, only dots, a forbidden or control character,
// a device name such as CON or LPT1, a blank or dot at the end, more than
// 255 characters, a path beyond 259), another folder, or a target that
// exists and is not the same file with other capitals. Empty when none.
AnsiString RenameRefusal(const AnsiString& oldPath, const AnsiString& newPath);
// A file name (no folder) that the file system can hold and that stays in
// its folder: not empty, not only dots, none of those characters.
bool AcceptableFileName(const AnsiString& name);

// After a delete or rename: unless starting up, scan the material folder
// anew, compute the list again and select the file named by "cNew" again.
void UpdateScreen(TKelnorState& s);

// Delete key or "Verwijder bestand": with exactly one selected row, asks for
// confirmation and moves the row's file to the Recycle Bin; then rescans,
// and no row stays selected. With no row or several rows selected it says
// so and deletes nothing. Returns true when the file was moved.
bool VerwijderBestand(TKelnorState& s, const std::vector<int>& selectedRows);

// "Verzamel bestanden voor toevoeging": the paths of the selected rows, in
// row order, become the collected lines. False (after a message) when no
// row is selected.
bool BtnRenameClick(TKelnorState& s, const std::vector<int>& selectedRows, TStrings& collected);

// What a batch of marker renames did.
struct TMarkerRun {
  int Attempted = 0;  // files that were to be renamed
  int Failed = 0;     // of those, renames that were refused or raised
  bool Ran = false;   // false: nothing to do, the message was shown
};

// "Voeg toevoeging toe": keeps the collected lines that do not carry the
// marker yet, renames each to carry it, reports and rescans. A renamed
// file's line takes its new name, so the lines name the files on disk.
TMarkerRun BtnAddToevoegingClick(TKelnorState& s, TStrings& collected);
// "Verwijder toevoeging": renames every collected line that carries the
// marker to its name without it; other lines are left alone. Reports and
// rescans; a renamed file's line takes its new name. When no line carries
// the marker it says so and reports no success.
TMarkerRun BtnDelToevoegingClick(TKelnorState& s, TStrings& collected);
// "Maak lijst leeg".
void BtnClearLijstClick(TStrings& collected);

// The status text after a batch; says how many files were not renamed.
AnsiString MarkerRunStatus(const TMarkerRun& run, bool adding);

// A choice in "Presenteer gevonden bestanden": remembers the current row's
// text in "cNew", computes the list and selects that file again. With no
// current row (-1) the list is only computed.
void rgSelecteerClick(TKelnorState& s, int currentRow);

}  // namespace kelnor

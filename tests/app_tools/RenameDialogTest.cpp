// The rename dialog, driven on a hidden form through its handlers.
#include <memory>

#include "ToolsFixture.h"
#include "app/Hernaam_Unit.h"
#include "app/MarkerTools.h"
#include "framework/ui/ExtCtrls.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// A message is compared only up to its first ":\r\n", so these two hold the opening line and no
// more. A text without that break is compared whole.
const char* const kNoDifference = "Er is geen verschil tussen de oude en nieuwe bestandsnaam";
const char* const kRenameError = "Er is een fout opgetreden in het hernoemen van het bestand";

class RenameDialogTest : public ToolsTest {
 protected:
  // Builds the dialog for the row that shows this name, so the list must have been computed after
  // the file was written; otherwise RowOf gives -1. The form is never shown here, so activation is
  // called by hand to fill its fields.
  std::unique_ptr<THernaamForm> Open(const std::string& name) {
    auto form = std::make_unique<THernaamForm>(nullptr, S, RowOf(name), AnsiString());
    form->FormActivate(form.get());
    return form;
  }
};

// Each case starts from the same two files, performs one rename and then checks the message, the
// disk and the settings. With the check on, "mijn.vakantie" loses ".vakantie" and gets ".jpg",
// while "foto.png" turns back into "foto.jpg" and so counts as no difference.
TEST_F(RenameDialogTest, RenameTable) {
  struct Case {
    const char* typed;
    bool checkExt;
    const char* result;   // name on disk afterwards; nullptr: unchanged
    const char* message;  // message shown (its first line), or nullptr
    TModalResult modal;
    const char* reason = nullptr;  // a refusal names why
  };
  // Well over the 255 that the refusal mentions. The table keeps only the pointer from c_str(), so
  // this string has to outlive it.
  const std::string longName(300, 'x');
  const Case cases[] = {
      {"foto.png", true, nullptr, kNoDifference, mrNone},       // old extension put back
      {"foto.JPG", true, nullptr, kNoDifference, mrNone},       // case of the extension too
      {"nieuw", true, "nieuw.jpg", nullptr, mrOk},              // no extension: the old one
      {"mijn.vakantie", true, "mijn.jpg", nullptr, mrOk},       // a dot in the name
      {"foto.png", false, "foto.png", nullptr, mrOk},           // check off: as typed
      {"Foto.jpg", true, "Foto.jpg", nullptr, mrOk},            // other capitals only
      // Refused with the reason; the dialog stays open with the typed name.
      {"andere.jpg", true, nullptr, kRenameError, mrNone, "bestaat al een bestand of map met de naam \"andere.jpg\""},
      {"ANDERE.jpg", false, nullptr, kRenameError, mrNone, "bestaat al"},  // not even with other capitals
      {"sub\\x.jpg", true, nullptr, kRenameError, mrNone, "niet in een bestandsnaam toelaat"},  // stays in its folder
      {"..\\x.jpg", true, nullptr, kRenameError, mrNone, "niet in een bestandsnaam toelaat"},
      {"a?b.jpg", true, nullptr, kRenameError, mrNone, "niet in een bestandsnaam toelaat"},
      {"a:b.jpg", false, nullptr, kRenameError, mrNone, "niet in een bestandsnaam toelaat"},
      {"", false, nullptr, kRenameError, mrNone, "leeg"},
      {"CON.jpg", true, nullptr, kRenameError, mrNone, "gereserveerd voor een apparaat"},
      {"lpt1", false, nullptr, kRenameError, mrNone, "gereserveerd voor een apparaat"},
      {"naam.", false, nullptr, kRenameError, mrNone, "eindigt op een spatie of een punt"},
      {longName.c_str(), true, nullptr, kRenameError, mrNone, "255"},
  };
  // A folder the typed name could reach.
  CreateDirectoryA((Mat + "sub").c_str(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The contents differ from the names on purpose: after the rename, "F" or "A" tells which of
    // the two files sits under a name.
    TempFolder::WriteBytes(Mat + "foto.jpg", "F");
    TempFolder::WriteBytes(Mat + "andere.jpg", "A");
    // The previous case changed the folder, and Open needs a current row for foto.jpg.
    Compute();
    IniWriteBool("options", "cbCheckExt", c.checkExt, S.SettingsFilePath);
    // A marker value: a refused rename must leave it standing, a successful one replaces it with
    // the full new path.
    IniWriteString("options", "cNew", "leeg", S.SettingsFilePath);
    Messages.clear();

    auto form = Open("foto.jpg");
    EXPECT_EQ(form->cbCheckExt->Checked(), c.checkExt);
    form->SetNewNameText(AnsiToWide(c.typed));
    form->BtnRenameClick(form->BtnRename);

    EXPECT_EQ(form->ModalResult(), c.modal);
    if (c.message) {
      // Guards the [0] below; when it fails, the remaining cases do not run.
      ASSERT_EQ(MessageTexts().size(), 1u);
      const std::string shown = MessageTexts()[0];
      EXPECT_EQ(shown.substr(0, shown.find(":\r\n")), c.message);
      if (c.reason) {
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
      }
      if (c.modal == mrNone) {
        EXPECT_EQ(form->NewNameText(), AnsiToWide(c.typed)) << "the typed name stays";
      }
    } else

      EXPECT_TRUE(Messages.empty());
    // Holds for every case: a rename that wrote over this file would leave "F" here.
    EXPECT_EQ(Content("andere.jpg"), "A");
    if (c.result) {
      EXPECT_EQ(Content(c.result), "F");
      EXPECT_EQ(Setting("cNew"), Mat + c.result);
      // Capitals count: the name on disk is the typed one.
      WIN32_FIND_DATAA fd;
      // Opening a file by name ignores capitals on Windows, so the content check above would pass
      // for "foto.jpg" too. The directory entry gives the name as it is stored.
      HANDLE h = FindFirstFileA((Mat + c.result).c_str(), &fd);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      FindClose(h);
      EXPECT_EQ(std::string(fd.cFileName), c.result);
      // After a change of capitals only, the old name still finds the file, so this one case is
      // left out.
      if (std::string(c.result) != "Foto.jpg") { EXPECT_FALSE(Exists("foto.jpg")); }
    } else {
      EXPECT_EQ(Content("foto.jpg"), "F");
      EXPECT_EQ(Setting("cNew"), "leeg");
    }
    // The setting had this value before the form opened, so neither a rename nor a refusal may
    // alter it.
    EXPECT_EQ(Setting("cbCheckExt"), c.checkExt ? "1" : "0");
    // Clean the folder for the next case.
    form.reset();
    // Has to list every name a case can produce, because a leftover would block or falsify a later
    // case. Deleting a name that is not there simply fails.
    for (const char* n : {"foto.jpg", "Foto.jpg", "andere.jpg", "nieuw.jpg", "mijn.jpg", "foto.png"})
      DeleteFileA((Mat + n).c_str());
    // These are the places "sub\\x.jpg" and "..\\x.jpg" would reach, the second being the parent
    // of the material folder.
    EXPECT_FALSE(FileExists(Mat + "sub\\x.jpg"));
    EXPECT_FALSE(FileExists(Temp.Path() + "x.jpg"));
  }
}

TEST_F(RenameDialogTest, ActivationLengthAndReset) {
  Files({"foto.jpg", "b.txt"});
  auto form = Open("foto.jpg");
  const std::string path = Mat + "foto.jpg";
  EXPECT_EQ(form->SourcePath, path);
  EXPECT_EQ(form->Caption(), "Hernoem bestand: " + path);
  EXPECT_EQ(form->OrigineleNaam->Text(), "foto.jpg");
  EXPECT_EQ(form->HernaamEdit->Text(), "foto.jpg");
  EXPECT_FALSE(form->OrigineleNaam->Enabled());
  EXPECT_TRUE(form->lbOpmerking->Visible());
  EXPECT_FALSE(form->cbCheckExt->Visible());
  EXPECT_TRUE(form->cbCheckExt->Checked()) << "default without a setting";
  EXPECT_TRUE(form->cbUpdateLijst->Checked());
  // The folder counts with its closing backslash. "foto.jpg" adds 8 to it and "ab" below adds 2,
  // so the label drops by 6.
  EXPECT_EQ(form->lbLengte->Caption(),
            "lengte: (pad + bestandsnaam + extensie) = " + std::to_string(path.size()) + " tekens");

  // Every keystroke: folder plus the typed name.
  form->HernaamEdit->SetText("ab");
  EXPECT_EQ(form->lbLengte->Caption(),
            "lengte: (pad + bestandsnaam + extensie) = " + std::to_string(Mat.size() + 2) + " tekens");
  form->btnResetNaamClick(form->btnResetNaam);
  EXPECT_EQ(form->HernaamEdit->Text(), "foto.jpg");

  // Cancel writes the check box and renames nothing.
  form->cbCheckExt->SetChecked(false);
  form->BtnCloseClick(form->BtnClose);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_EQ(Setting("cbCheckExt"), "0");
  EXPECT_TRUE(Exists("foto.jpg"));

  // The hidden update box keeps its setting.
  IniWriteBool("options", "cbUpdateLijst", false, S.SettingsFilePath);
  // The first form was cancelled, so foto.jpg is still on disk and in the list. The new form is
  // built before the old one is freed.
  form = Open("foto.jpg");
  EXPECT_FALSE(form->cbUpdateLijst->Checked());
  form->SetNewNameText(L"nieuw.jpg");
  form->BtnRenameClick(form->BtnRename);
  EXPECT_EQ(Setting("cbUpdateLijst"), "0");
}

// In this mode the file comes in as a path with row -1, not from the list. The same "foto.png"
// that the table above reports as no difference with the check on is accepted here as typed.
TEST_F(RenameDialogTest, DuplicateModeKeepsTheTypedExtensionAndTheSettings) {
  Files({"foto.jpg"});
  S.DuplicateRenameMode = true;
  IniWriteString("options", "cNew", "leeg", S.SettingsFilePath);
  THernaamForm form(nullptr, S, -1, Mat + "foto.jpg");
  form.FormActivate(&form);
  EXPECT_EQ(form.HernaamEdit->Text(), "foto.jpg");
  EXPECT_EQ(form.OrigineleNaam->Text(), "foto.jpg");
  EXPECT_FALSE(form.lbOpmerking->Visible());
  form.SetNewNameText(L"foto.png");
  form.BtnRenameClick(form.BtnRename);
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_TRUE(Exists("foto.png"));
  EXPECT_EQ(Setting("cNew"), "leeg");
  // Cancel in this mode leaves the extension setting alone.
  form.cbCheckExt->SetChecked(false);
  // Written after the box was cleared, so box and setting disagree; had Cancel saved the box, the
  // setting would read "0".
  IniWriteBool("options", "cbCheckExt", true, S.SettingsFilePath);
  form.BtnCloseClick(form.BtnClose);
  EXPECT_EQ(Setting("cbCheckExt"), "1");
}

TEST_F(RenameDialogTest, ModalRenameRescansAndNothingWithoutARow) {
  Files({"foto.jpg", "b.txt"});
  TForm owner(nullptr);
  // Row -1, the row just past the end and duplicate mode without a path each have to return
  // mrCancel without reloading the list.
  EXPECT_EQ(Hernaam(S, -1, AnsiString(), &owner), mrCancel);
  EXPECT_EQ(Hernaam(S, S.ShownPathList->Count(), AnsiString(), &owner), mrCancel);
  S.DuplicateRenameMode = true;
  EXPECT_EQ(Hernaam(S, 0, AnsiString(), &owner), mrCancel) << "duplicate mode without an entry";
  S.DuplicateRenameMode = false;
  EXPECT_EQ(View.Reloaded, 0);

  // The dialog is driven while it runs modally.
  TTimer timer(nullptr);
  // Hernaam returns only when the dialog closes, so the timer is set up beforehand and fires from
  // within the modal loop.
  timer.SetInterval(30);
  timer.SetOnTimer([&](TObject* t) {
    // One shot: a second tick would type and click again.
    static_cast<TTimer*>(t)->SetEnabled(false);
    for (int i = 0; i < owner.ComponentCount(); ++i)
      if (auto* f = dynamic_cast<THernaamForm*>(owner.Components(i))) {
        // Activation fills in the old name, so typing has to come after it.
        f->FormActivate(f);
        f->SetNewNameText(L"nieuw");
        // Posted, not sent, so the click is handled after this timer handler has returned.
        PostMessageA(f->BtnRename->Handle(), BM_CLICK, 0, 0);
      }
  });
  EXPECT_EQ(Hernaam(S, RowOf("foto.jpg"), AnsiString(), &owner), mrOk);
  EXPECT_EQ(owner.ComponentCount(), 0) << "the dialog is freed";
  EXPECT_TRUE(Exists("nieuw.jpg"));
  EXPECT_GE(RowOf("nieuw.jpg"), 0) << "rescanned";
  EXPECT_EQ(RowOf("foto.jpg"), -1);
  EXPECT_EQ(View.Reselected, 1);
}

}  // namespace
}  // namespace kelnor_test

/*
 * Builds the about box in code and fills in its changing texts when it is activated. The
 * constructor makes two tabs, one with the program's details and links and one with the credits,
 * plus an OK button. The labels for name, version and maker start empty; FormActivate gives them
 * their text, and sets the hints and colours of the links.
 */
#include "app/about_unit.h"

#include "app/GeneralRoutines.h"
#include "app/IgnoreErrors.h"

namespace kelnor {

KELNOR_IMPLEMENT(TAboutBoxForm, TForm)

namespace {
const char* const kMail = "mailto:info@kelnor.nl";
const char* const kHome = "https://www.kelnor.nl";
const char* const kSortExamples = "https://www.kelnor.nl/voorbeelden/sorteerbare_tabellen.html";

// The form owns the label while the tab sheet shows it, so owner and parent are passed apart.
// Without a template argument a plain TLabel is made.
template <class T = TLabel>
T* NewLabel(TComponent* owner, TWinControl* parent, int x, int y, int w, const AnsiString& caption) {
  auto* l = new T(owner);
  l->SetParent(parent);
  l->SetBounds(x, y, w, 16);
  l->SetCaption(caption);
  return l;
}
}  // namespace

TAboutBoxForm::TAboutBoxForm(TComponent* owner) : TForm(owner) {
  SetCaption("Info");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientSize(420, 300);
  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetBounds(8, 8, 404, 246);
  tabInfo = new TTabSheet(this);
  tabInfo->SetPageControl(PageControl1);
  tabInfo->SetCaption("Info");
  tabFreeware = new TTabSheet(this);
  tabFreeware->SetPageControl(PageControl1);
  tabFreeware->SetCaption("Gebruikte freeware");
  Label1 = NewLabel<TRbLabel>(this, tabInfo, 16, 16, 360, "");
  Label2 = NewLabel<TRbLabel>(this, tabInfo, 16, 40, 360, "");
  for (TRbLabel* l : {Label1, Label2}) {
    l->SetHeight(22);
    l->Font()->SetSize(12);
    l->Font()->SetStyle(fsBold);
    l->LabelProp()->SetShadow(true);
    l->LabelProp()->SetShadowXpos(1);
    l->LabelProp()->SetShadowYpos(1);
  }
  Label3 = NewLabel(this, tabInfo, 16, 64, 360, "");
  WebLabel1 = NewLabel<TWebLabel>(this, tabInfo, 16, 110, 360, "mail de maker");
  WebLabel2 = NewLabel<TWebLabel>(this, tabInfo, 16, 134, 360, "visit Homepage");
  WebLabel3 = NewLabel<TWebLabel>(this, tabInfo, 16, 158, 360, "voorbeelden van sorteerbare tabellen");
  WebLabel1->SetWebAddress(kMail);
  WebLabel2->SetWebAddress(kHome);
  WebLabel3->SetWebAddress(kSortExamples);
  for (TWebLabel* l : {WebLabel1, WebLabel2, WebLabel3}) l->SetShowHint(true);
  psvRTFLabel = new TpsvRTFLabel(this);
  psvRTFLabel->SetParent(tabFreeware);
  psvRTFLabel->SetAlign(alClient);
  // The credits are RTF source: \par ends a line, and \fs18 counts in half points, so the text is
  // 9 points high.
  psvRTFLabel->Text()->SetText(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs18\r\n"
      "Kelnor is gemaakt met vrij beschikbare onderdelen:\\par\\par\r\n"
      "zlib - compressie van zip-bestanden en PNG-plaatjes\\par\r\n"
      "libtiff - het lezen van TIFF-scans\\par\r\n"
      "libjpeg - het lezen van JPEG-foto's\\par\\par\r\n"
      "Dank aan de makers ervan.\\par\r\n"
      "}");
  psvRTFLabel->SetInterval(125);
  psvRTFLabel->SetRepetitions(10);
  psvRTFLabel->SetWordWrap(true);
  psvRTFLabel->SetScrollPixels(3);
  OKButton = new TButton(this);
  OKButton->SetParent(this);
  OKButton->SetBounds(332, 264, 80, 26);
  OKButton->SetCaption("OK");
  OKButton->SetModalResult(mrOk);
  // Enter and Esc both press this button, so either key ends the box with mrOk.
  OKButton->SetDefault(true);
  OKButton->SetCancel(true);
  OnActivate = TNotifyEvent(this, &TAboutBoxForm::FormActivate);
}

// May run more than once for the same box: it sets fixed values and adds nothing, so a repeat
// changes no text. It does bring the first tab back to the front.
void TAboutBoxForm::FormActivate(TObject*) {
  // The window's decoration only: the box shows its texts either way.
  IgnoreErrors([&] {
    PageControl1->SetActivePageIndex(0);
    Label1->SetCaption("programmanaam: Kelnor");
    Label2->SetCaption("versie: 2.20");
    Label3->SetCaption("gemaakt door de Kelnor-werkgroep");
    MyNewApp = "2.20";
    psvRTFLabel->SetActive(false);
    // Hints and labels are paired by position, so a new link needs an entry in both arrays and a
    // higher loop limit. The mail hint is written out to show the bare address without its mailto
    // prefix.
    const char* hints[] = {"info@kelnor.nl", kHome, kSortExamples};
    TWebLabel* labels[] = {WebLabel1, WebLabel2, WebLabel3};
    for (int i = 0; i < 3; ++i) {
      labels[i]->SetSubject("Kelnor 2.20");  // a web address ignores it
      labels[i]->SetHint(hints[i]);
      labels[i]->Font()->SetColor(RGB(128, 128, 128));
      labels[i]->SetFontOverColor(RGB(205, 148, 152));
    }
  });
}

}  // namespace kelnor

#include "app/about_unit.h"

#include "app/GeneralRoutines.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TAboutBoxForm, TForm)

namespace {
const char* const kMail = "mailto:info@kelnor.nl";
const char* const kHome = "https://www.kelnor.nl";
const char* const kSortExamples = "https://www.kelnor.nl/voorbeelden/sorteerbare_tabellen.html";

TLabel* NewLabel(TComponent* owner, TWinControl* parent, int x, int y, int w, const AnsiString& caption) {
  auto* l = new TLabel(owner);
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
  Label1 = NewLabel(this, tabInfo, 16, 16, 360, "");
  Label2 = NewLabel(this, tabInfo, 16, 40, 360, "");
  Label3 = NewLabel(this, tabInfo, 16, 64, 360, "");
  WebLabel1 = NewLabel(this, tabInfo, 16, 110, 360, "mail de maker");
  WebLabel2 = NewLabel(this, tabInfo, 16, 134, 360, "visit Homepage");
  WebLabel3 = NewLabel(this, tabInfo, 16, 158, 360, "voorbeelden van sorteerbare tabellen");
  for (TLabel* l : {WebLabel1, WebLabel2, WebLabel3}) {
    l->SetCursor(crHandPoint);
    l->SetShowHint(true);
    l->OnClick = TNotifyEvent(this, &TAboutBoxForm::WebLabelClick);
    l->OnMouseEnter = TNotifyEvent(this, &TAboutBoxForm::WebLabelEnter);
    l->OnMouseLeave = TNotifyEvent(this, &TAboutBoxForm::WebLabelLeave);
  }
  psvRTFLabel = new TMemo(this);
  psvRTFLabel->SetParent(tabFreeware);
  psvRTFLabel->SetAlign(alClient);
  psvRTFLabel->SetReadOnly(true);
  psvRTFLabel->Lines()->SetText(
      "Kelnor is gemaakt met vrij beschikbare onderdelen:\r\n\r\n"
      "zlib - compressie van zip-bestanden en PNG-plaatjes\r\n"
      "libtiff - het lezen van TIFF-scans\r\n"
      "libjpeg - het lezen van JPEG-foto's\r\n\r\n"
      "Dank aan de makers ervan.");
  OKButton = new TButton(this);
  OKButton->SetParent(this);
  OKButton->SetBounds(332, 264, 80, 26);
  OKButton->SetCaption("OK");
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  OKButton->SetCancel(true);
  OnActivate = TNotifyEvent(this, &TAboutBoxForm::FormActivate);
}

void TAboutBoxForm::FormActivate(TObject*) {
  try {
    PageControl1->SetActivePageIndex(0);
    Label1->SetCaption("programmanaam: Kelnor");
    Label2->SetCaption("versie: 2.20");
    Label3->SetCaption("gemaakt door de Kelnor-werkgroep");
    MyNewApp = "2.20";
    const char* addresses[] = {kMail, kHome, kSortExamples};
    const char* hints[] = {"info@kelnor.nl", kHome, kSortExamples};
    TLabel* labels[] = {WebLabel1, WebLabel2, WebLabel3};
    for (int i = 0; i < 3; ++i) {
      Links[i].Address = addresses[i];
      Links[i].Subject = "Kelnor 2.20";
      Links[i].Color = RGB(128, 128, 128);
      Links[i].HoverColor = RGB(205, 148, 152);
      labels[i]->SetHint(hints[i]);
      labels[i]->Font()->SetColor(Links[i].Color);
    }
  } catch (...) {
  }
}

int TAboutBoxForm::LinkIndex(TObject* sender) const {
  return sender == WebLabel1 ? 0 : sender == WebLabel2 ? 1 : sender == WebLabel3 ? 2 : -1;
}

AnsiString TAboutBoxForm::LinkTarget(int index) const {
  const TWebLink& l = Links[index];
  // Only a mail link has a subject; blanks travel encoded.
  if (l.Address.compare(0, 7, "mailto:") != 0 || l.Subject.empty()) return l.Address;
  AnsiString subject;
  for (char c : l.Subject) subject += c == ' ' ? AnsiString("%20") : AnsiString(1, c);
  return l.Address + "?subject=" + subject;
}

void TAboutBoxForm::WebLabelClick(TObject* sender) {
  const int i = LinkIndex(sender);
  if (i >= 0 && !Links[i].Address.empty()) ShellOpen(LinkTarget(i), Handle());
}

void TAboutBoxForm::WebLabelEnter(TObject* sender) {
  if (const int i = LinkIndex(sender); i >= 0) static_cast<TLabel*>(sender)->Font()->SetColor(Links[i].HoverColor);
}

void TAboutBoxForm::WebLabelLeave(TObject* sender) {
  if (const int i = LinkIndex(sender); i >= 0) static_cast<TLabel*>(sender)->Font()->SetColor(Links[i].Color);
}

}  // namespace kelnor

// Translated resource strings in the script of their CharSet: a Russian,
// a Greek and a Central European translation, given in the code page of
// their charset, show their letters in the skinned edit's context menu, the
// skinned system menu and a caption button's hint, not the Latin letters
// the system's code page makes of the same bytes. Opened with real mouse
// input and read from the display's frame buffer (charset_*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "skin/controls/SkinBoxCtrls.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/TextInk.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

struct TTranslation {
  const char* name;
  TFontCharset charset;
  std::string bytes;     // the text in the charset's code page
  std::wstring letters;  // what those bytes are in that code page
};

const TTranslation kTranslations[] = {
    {"Russian", RUSSIAN_CHARSET, "\xC7\xE0\xEA\xF0\xFB\xF2\xFC",
     L"\u0417\u0430\u043A\u0440\u044B\u0442\u044C"},  // Закрыть
    {"Greek", GREEK_CHARSET, "\xCA\xEB\xE5\xDF\xF3\xE9\xEC\xEF",
     L"\u039A\u03BB\u03B5\u03AF\u03C3\u03B9\u03BC\u03BF"},  // Κλείσιμο
    {"Central European", EASTEUROPE_CHARSET, "\xA3\xF3\x64\x9F \xAF\xF3\xB3\xE6",
     L"\u0141\u00F3d\u017A \u017B\u00F3\u0142\u0107"},  // Łódź Żółć
};

// The menu skin with a plain form frame and a close button.
class CharsetSkin : public PackedTestSkin {
 public:
  CharsetSkin() {
    SkinDescription d = MenuSkinDescription();  // active pictures 0 and 1
    d.Picture("picture", "form.bmp").ActivePicture("parts.bmp");
    PlainFrameGeometry(d).FormInfo("buttonsoffset", "2");
    d.Object("caption", "caption",
             {{"skinrect", "5,3,195,23"}, {"textrect", "4,0,180,20"}, {"fontname", "Arial"}, {"fontheight", "14"},
              {"fontcolor", "12632256"}, {"activefontcolor", "16777215"}});
    d.Object("closebutton", "stdbutton",
             {{"command", "cmclose"}, {"activepictureindex", "2"}, {"skinrect", "0,0,20,20"},
              {"activeskinrect", "20,0,40,20"}, {"skinrectinapicture", "1"}});
    TestSkin& files = Write(d);
    files.AddPicture("menu.bmp", 100, 60, MenuSkinPixel);
    files.AddPicture("frame.bmp", 40, 40, MenuSkinPixel);
    files.AddPicture("form.bmp", 200, 120, FormFramePixel);
    files.AddPicture("parts.bmp", 100, 20, ButtonBandsPixel);
    Load();
  }
};

class CharsetScreenTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    form->SetBounds(60, 60, 420, 300);
    InstallEditMenuHook();
  }
  void TearDown() override {
    ParkPointer();
    if (Chain()->Opened) Chain()->Hide();
    RemoveEditMenuHook();
    Application->CancelHint();
    Application->SetMainForm(nullptr);
    SkinFormTest::TearDown();
  }
  // The skin's texts: the translation for the edit's Copy, the system
  // menu's Minimize and Maximize and the close button's hint.
  void Translate(const TTranslation& t) {
    TStringList texts;
    texts.Add("EDIT_COPY=" + t.bytes);
    texts.Add("MI_MINCAPTION=" + t.bytes);
    texts.Add("MI_CLOSECAPTION=&Close");
    texts.Add("MI_MAXCAPTION=" + t.bytes);
    texts.Add("MI_RESTORECAPTION=&Restore");
    texts.Add("MI_ROLLUPCAPTION=Ro&llUp");
    texts.Add("MI_MINTOTRAYCAPTION=Minimize to &Tray");
    texts.Add("CLOSEBUTTON_HINT=" + t.bytes);
    strings.SetResStrings(&texts);
    strings.SetCharSet(t.charset);
    // Set again, the strings reach the form anew (its caption buttons' hints).
    skin.data->SetResourceStrData(&strings);
  }
  // The form shown, in front and active, with the pointer away from it.
  void ShowActive() {
    skinForm->SetSkinData(skin.data.get());
    ShowInFront(form);
    ASSERT_TRUE(PumpUntil([&] {
      SetForegroundWindow(form->Handle());
      return skinForm->IsFormActive();
    })) << "the form is active";
  }
  // The menu that opens, once it lies on the screen.
  TskSkinPopupWindow* OpenedWindow() {
    TskSkinPopupWindow* w = nullptr;
    const bool open = PumpUntil([&] {
      w = Chain()->Opened && Chain()->WindowCount() == 1 ? Chain()->Window(0) : nullptr;
      return w && w->HandleAllocated() && IsWindowVisible(w->Handle());
    });
    return open ? w : nullptr;
  }
  // The row of a menu item on the screen inside the item picture's ends,
  // up to just past the wider of the two readings (a shortcut stays out).
  RECT ItemRow(TskSkinPopupWindow* w, int index, TFont* font, const TTranslation& t) {
    RECT r = w->Item(index)->ObjectRect;
    OffsetRect(&r, w->PopupPos.x, w->PopupPos.y);
    TBitmap measure;
    measure.Canvas()->Font()->Assign(font);
    const int widest = std::max(WideTextWidth(measure.Canvas(), t.letters), WideTextWidth(measure.Canvas(), Misread(t)));
    // The caption starts past the skin's text rectangle's left (4) and the
    // column of marks (16); the item picture's ends (4) stay out.
    constexpr int kText = 4 + 16;
    r.right = std::min<LONG>(r.right - 5, r.left + kText + widest + 4);
    r.left += kText - 1;
    return r;
  }
  static std::wstring Misread(const TTranslation& t) { return AnsiToWide(t.bytes); }
  void ExpectLetters(const char* file, const RECT& r, TFont* font, const TTranslation& t) {
    TRootPicture shot(file);
    ASSERT_TRUE(shot.Ok());
    const TTextReading reading =
        ReadText([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, r, font, t.letters, Misread(t));
    EXPECT_TRUE(reading.ShowsLetters()) << t.name << " in " << file << ": " << ReadingText(reading);
  }
  // The menu items' font as the skin gives it, in the translation's charset.
  static void MenuFont(TFont& f, TFontCharset charset) {
    f.SetName("Arial");
    f.SetHeight(14);
    f.SetStyle(0);
    f.SetCharset(charset);
  }
  CharsetSkin skin;
  TskResourceStrData strings{nullptr};
};

TEST_F(CharsetScreenTest, TheEditsContextMenuShowsTheTranslationsLetters) {
  auto* edit = new TskCustomEdit(form);
  edit->SetParent(form);
  edit->SetBounds(20, 20, 200, 24);
  edit->SetText("Kelnor twee");
  for (const TTranslation& t : kTranslations) {
    SCOPED_TRACE(t.name);
    Translate(t);
    ShowActive();
    edit->SelectAll();  // Copy is enabled: its caption shows in the plain colour
    MoveMouseTo(ScreenPointOf(edit, 40, 12));
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    TskSkinPopupWindow* w = OpenedWindow();
    ASSERT_NE(w, nullptr) << "the context menu opens";
    int copy = -1;
    for (int i = 0; i < w->ItemCount(); ++i)
      if (w->Item(i)->MenuItem->WideCaption() == t.letters) copy = i;
    ASSERT_GE(copy, 0) << "the Copy item holds the translation's letters";
    ASSERT_NE(w->ActiveIndex, copy);
    WaitForScreenToSettle();
    TFont font;
    MenuFont(font, t.charset);
    ExpectLetters((std::string("charset_edit_menu_") + std::to_string(t.charset) + ".png").c_str(),
                  ItemRow(w, copy, &font, t), &font, t);
    Chain()->Hide();
    PumpUntil([&] { return !Chain()->Opened; });
  }
}

TEST_F(CharsetScreenTest, TheSystemMenuShowsTheTranslationsLetters) {
  for (const TTranslation& t : kTranslations) {
    SCOPED_TRACE(t.name);
    Translate(t);
    ShowActive();
    // A right click on the caption opens the system menu there.
    RECT frame;
    GetWindowRect(form->Handle(), &frame);
    MoveMouseTo(POINT{frame.left + 60, frame.top + 12});
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    TskSkinPopupWindow* w = OpenedWindow();
    ASSERT_NE(w, nullptr) << "the system menu opens";
    // Minimize or Maximize, whichever the pointer did not make hot.
    WaitForScreenToSettle();
    int item = -1;
    for (int i = 0; i < w->ItemCount(); ++i) {
      const AnsiString name = w->Item(i)->MenuItem->Name();
      if ((name == "DSF_MINITEM" || name == "DSF_MAXITEM") && i != w->ActiveIndex && item < 0) item = i;
    }
    ASSERT_GE(item, 0);
    EXPECT_EQ(w->Item(item)->MenuItem->WideCaption(), t.letters);
    TFont font;
    MenuFont(font, t.charset);
    ExpectLetters((std::string("charset_system_menu_") + std::to_string(t.charset) + ".png").c_str(),
                  ItemRow(w, item, &font, t), &font, t);
    Chain()->Hide();
    PumpUntil([&] { return !Chain()->Opened; });
  }
}

TEST_F(CharsetScreenTest, ACaptionButtonsHintShowsTheTranslationsLetters) {
  Application->SetMainForm(form);
  auto* hint = new TskSkinHint(form);
  skinForm->SetSkinHint(hint);
  skinForm->ShowObjectHint = true;
  hint->SetSkinData(skin.data.get());
  for (const TTranslation& t : kTranslations) {
    SCOPED_TRACE(t.name);
    Translate(t);
    ShowActive();
    TskActiveSkinObject* close = Found(skinForm->FindCaptionButton(cmClose), "the close button");
    RECT frame;
    GetWindowRect(form->Handle(), &frame);
    const RECT& b = close->ObjectRect;
    MoveMouseTo(POINT{frame.left + (b.left + b.right) / 2, frame.top + (b.top + b.bottom) / 2});
    // The hint waits for the hint pause on the stepped clock.
    TskSkinHintWindow* window = hint->OwnHintWindow();
    ASSERT_TRUE(PumpUntil([&] {
      now += 100;
      hint->HintTimer()->Poll();
      return window->HandleAllocated() && IsWindowVisible(window->Handle());
    })) << "the hint shows";
    EXPECT_EQ(window->WideCaption(), t.letters);
    WaitForScreenToSettle();
    RECT box;
    GetWindowRect(window->Handle(), &box);
    InflateRect(&box, -2, -2);
    TFont font;
    font.Assign(hint->DefaultFont());
    font.SetCharset(t.charset);
    ExpectLetters((std::string("charset_hint_") + std::to_string(t.charset) + ".png").c_str(), box, &font, t);
    ParkPointer();
    skinForm->HoverTimerTick(nullptr);  // the pointer left the button
    hint->HideDelayedHint();
  }
}

}  // namespace
}  // namespace kelnor::test

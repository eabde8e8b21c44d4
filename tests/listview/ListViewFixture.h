// A hidden form to place list views on, and a PNG writer for painted DIBs
// (saved under the build folder so that someone can look at them).
#pragma once

#include <gtest/gtest.h>

#include <fstream>

#include "../common/TestDib.h"
#include "../png/PngFixtures.h"
#include "framework/ui/Forms.h"
#include "listview/GdiplusBase.h"
#include "listview/HtmlListView.h"

// Row index painted as the list paints it, into a white DIB one row high.
inline void PaintListRow(kelnor::THtmlListView* lv, kelnor::test::TestDib& dib, int index) {
  RECT all{0, 0, dib.Width(), dib.Height()};
  FillRect(dib.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_LISTVIEW;
  d.itemID = static_cast<UINT>(index);
  d.hDC = dib.Dc();
  d.hwndItem = lv->Handle();
  d.rcItem = all;
  lv->Perform(kelnor::CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  GdiFlush();
}

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelnor::GdiplusStart();
    kelnor::InitForms();
    kelnor::Application->Initialize();
    kelnor::Application->SetTerminated(false);
    form = new kelnor::TForm(nullptr);
    form->SetBounds(10, 10, 500, 300);
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    kelnor::Application->ProcessMessages();
    kelnor::Application->SetTerminated(false);
  }
  kelnor::THtmlListView* MakeView() {
    auto* lv = new kelnor::THtmlListView(form);
    lv->SetParent(form);
    lv->SetViewStyle(kelnor::vsReport);
    lv->SetBounds(0, 0, 480, 260);
    return lv;
  }
  void ShowForm() {
    form->Show();
    SetForegroundWindow(form->Handle());
    kelnor::Application->ProcessMessages();
  }
  // Writes the DIB as an RGB PNG into the test's working folder.
  static void SavePng(const kelnor::test::TestDib& dib, const char* name) {
    using namespace pngtest;
    Bytes raw;
    for (int y = 0; y < dib.Height(); ++y) {
      raw.push_back(0);
      for (int x = 0; x < dib.Width(); ++x) {
        COLORREF c = dib.At(x, y);
        raw.push_back(GetRValue(c));
        raw.push_back(GetGValue(c));
        raw.push_back(GetBValue(c));
      }
    }
    Bytes file = Signature();
    AddChunk(file, "IHDR", Ihdr(static_cast<uint32_t>(dib.Width()), static_cast<uint32_t>(dib.Height()), 8, 2, 0));
    AddChunk(file, "IDAT", Deflate(raw));
    AddChunk(file, "IEND", {});
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  kelnor::TForm* form = nullptr;
};

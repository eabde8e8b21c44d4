// A hidden form to place the controls on, and painting a windowless
// control into a DIB to read its pixels.
#pragma once

#include <gtest/gtest.h>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "tests/common/TestDib.h"

class LabelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelnor::InitForms();
    kelnor::Application->Initialize();
    kelnor::Application->SetTerminated(false);
    form = new kelnor::TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    kelnor::Application->ProcessMessages();
    kelnor::Application->SetTerminated(false);
  }
  template <class T>
  T* Make() {
    auto* c = new T(form);
    c->SetParent(form);
    return c;
  }
  // Paints a windowless control at the DIB's origin, over a white ground.
  static void PaintInto(kelnor::TControl* c, kelnor::test::TestDib& dib) {
    memset(dib.Bits(), 0xFF, static_cast<size_t>(dib.Width()) * dib.Height() * 4);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.Dc()), 0);
    GdiFlush();
  }
  // Keeps the DIB as a BMP under the build folder to look at.
  static void SaveDib(const kelnor::test::TestDib& dib, const char* fileName) {
    kelnor::TBitmap bmp;
    bmp.SetPixelFormat(kelnor::pf24bit);
    bmp.SetSize(dib.Width(), dib.Height());
    BitBlt(bmp.Canvas()->Handle(), 0, 0, dib.Width(), dib.Height(), dib.Dc(), 0, 0, SRCCOPY);
    bmp.SaveToFile(fileName);
  }
  kelnor::TForm* form = nullptr;
};

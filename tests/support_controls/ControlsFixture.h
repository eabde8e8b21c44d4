// The application and screen objects, a hidden form to place controls on,
// and helpers that type into a control the way the keyboard would.
#pragma once

#include <gtest/gtest.h>

#include "framework/ui/Forms.h"

class ControlsTest : public ::testing::Test {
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
  // Focus needs a shown form; tests that need it show it.
  void ShowForm() {
    form->Show();
    SetForegroundWindow(form->Handle());
    kelnor::Application->ProcessMessages();
  }
  static void Type(HWND wnd, const char* text) {
    for (const char* p = text; *p; ++p) SendMessageA(wnd, WM_CHAR, static_cast<unsigned char>(*p), 1);
  }
  static void Key(HWND wnd, WPARAM vk) {
    SendMessageA(wnd, WM_KEYDOWN, vk, 1);
    SendMessageA(wnd, WM_KEYUP, vk, 0xC0000001);
  }
  kelnor::TForm* form = nullptr;
};

// The application and screen objects for every test, and a fixture that
// leaves the message queue clean.
#pragma once

#include <gtest/gtest.h>

#include "framework/ui/Forms.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelnor::InitForms();
    kelnor::Application->Initialize();
    kelnor::Application->SetTerminated(false);
  }
  void TearDown() override {
    kelnor::Application->ProcessMessages();
    kelnor::Application->SetTerminated(false);
  }
};

// One form with a window (never shown) for the test's controls; the form
// owns what Make creates on it and frees it at the end.
class FormTest : public UiTest {
 public:
  explicit FormTest(int width = 500, int height = 400) : width_(width), height_(height) {}
  template <class T>
  T* Make() {
    auto* c = new T(form);
    c->SetParent(form);
    return c;
  }

 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = new kelnor::TForm(nullptr);
    form->SetBounds(0, 0, width_, height_);
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    UiTest::TearDown();
  }
  kelnor::TForm* form = nullptr;

 private:
  int width_, height_;
};

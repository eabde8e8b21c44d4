// The application and screen objects for every test of the support units,
// and a fixture that leaves the message queue clean.
#pragma once

#include <gtest/gtest.h>

#include "framework/ui/Forms.h"

class SupportUiTest : public ::testing::Test {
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

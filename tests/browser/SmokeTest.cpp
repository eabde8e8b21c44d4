// The real browser control under the test display: created, sent to a
// local page, cleared and freed without hanging. It renders nothing here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "browser/WebHost.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "tests/common/TempTree.h"

namespace {

using namespace kelnor;

TEST(WebHostSmoke, RealControlNavigatesClearsAndIsFreed) {
  // The browser engine's installer must never be offered to a test run.
  const char* overrides = std::getenv("WINEDLLOVERRIDES");
  if (!overrides || !std::strstr(overrides, "mshtml")) GTEST_SKIP() << "engine installer not switched off";
  TSeamGuard guard;
  int boxes = 0;
  Seams().MessageBox = [&](HWND, const AnsiString&, const AnsiString&, UINT) { return ++boxes, IDOK; };
  Seams().MessageBoxW = [&](HWND, const WideString&, const WideString&, UINT) { return ++boxes, IDOK; };

  kelnor::test::TempTree temp;
  const AnsiString page = temp.Write("pagina.html", "<html><body><b>Kelnor</b></body></html>");
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 400, 300);
  auto* host = new TWebHost(form.get());
  host->SetParent(form.get());
  host->SetBounds(0, 0, 380, 260);
  form->Show();
  host->NavigateTo(page);
  ASSERT_NE(host->Control(), nullptr) << "the system browser control was not created";
  host->NavigateTo(temp.Root());
  host->ClearToBlank();
  host->WaitWhileBusy(500);
  // The host's own site answers the real control, too.
  void* handler = nullptr;
  IOleClientSite* site = host->ClientSite();
  ASSERT_NE(site, nullptr);
  const IID docHostUIHandler = {0xbd3f23c0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
  ASSERT_EQ(site->QueryInterface(docHostUIHandler, &handler), S_OK);
  static_cast<IUnknown*>(handler)->Release();
  // Re-creating the window keeps a usable control.
  host->SetVisible(false);
  host->SetVisible(true);
  form->Hide();
  form.reset();  // frees the host and its control
  EXPECT_EQ(boxes, 0);
}

}  // namespace

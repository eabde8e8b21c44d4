/*
 * Lays out and paints a small HTML-like markup on a canvas, and with the same code measures it and
 * finds the anchor under a point. DrawMarkup clears the result and hands the text to a TRenderer,
 * whose Run replaces entities and line breaks and then takes the text line by line. Line first
 * measures on a copy of the text; unless just the size is wanted, the state is put back and Line
 * runs again to place the same content at the aligned position. Line cuts its text into runs and
 * tags, and Tag passes the tags to handlers that change the shared state st_. That state carries
 * on into later lines, while caller_ keeps the canvas font that some closing tags return to.
 */
#include "listview/HtmlMarkup.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/SysUtils.h"
#include "listview/PictureContainer.h"

namespace kelnor {

namespace {

bool StartsWith(const AnsiString& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// Case-insensitive find of an ASCII needle.
size_t FindNoCase(const AnsiString& s, const AnsiString& needle, size_t from = 0) {
  // An empty needle counts as not found; otherwise it would match everywhere and ReplaceAllNoCase
  // would not come to an end.
  if (needle.empty() || s.size() < needle.size()) return AnsiString::npos;
  for (size_t i = from; i + needle.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && std::toupper(static_cast<unsigned char>(s[i + k])) ==
                                    std::toupper(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == needle.size()) return i;
  }
  return AnsiString::npos;
}

bool ReplaceFirstNoCase(AnsiString& s, const AnsiString& what, const AnsiString& with) {
  size_t p = FindNoCase(s, what);
  if (p == AnsiString::npos) return false;
  s.replace(p, what.size(), with);
  return true;
}

void ReplaceAllNoCase(AnsiString& s, const AnsiString& what, const AnsiString& with) {
  size_t p = 0;
  while ((p = FindNoCase(s, what, p)) != AnsiString::npos) {
    s.replace(p, what.size(), with);
    // The search goes on behind the inserted text, so a replacement that contains the needle is
    // not replaced again.
    p += with.size();
  }
}

// The entities replaced in the whole text before layout.
void ReplaceTextEntities(AnsiString& s) {
  static const std::pair<const char*, const char*> table[] = {
      {"&amp;", "&&"},   {"&quot;", "\x22"}, {"&sect;", "\xA7"},  {"&permil;", "\x89"}, {"&reg;", "\xAE"},
      {"&copy;", "\xA9"}, {"&para;", "\xB6"}, {"&trade;", "\x99"}, {"&euro;", "\x80"},
  };
  bool again = true;
  while (again) {
    again = false;
    for (const auto& [from, to] : table)
      if (ReplaceFirstNoCase(s, from, to)) again = true;
  }
}

// Entities replaced inside a text run, after the tags are split off.
void ReplaceRunEntities(AnsiString& s) {
  ReplaceAllNoCase(s, "&nbsp;", " ");
  ReplaceAllNoCase(s, "&lt;", "<");
  ReplaceAllNoCase(s, "&gt;", ">");
}

// "<#...>" loses its angle brackets; CR becomes a line break, LF goes.
void Normalise(AnsiString& s) {
  size_t p;
  // "<#name>" becomes "#name", so Line does not take it for a tag. Each round removes one "<",
  // which ends the loop.
  while ((p = s.find("<#")) != AnsiString::npos) {
    s.erase(p, 1);
    size_t gt = s.find('>', p);
    if (gt != AnsiString::npos) s.erase(gt, 1);
  }
  AnsiString out;
  out.reserve(s.size());
  // A CR LF pair gives one line break, since the LF adds nothing.
  for (char c : s) {
    if (c == '\r')
      out += "<BR>";
    else if (c != '\n')
      out += c;
  }
  s.swap(out);
}

// The cast matters where char is signed: accented letters would be negative there and be trimmed
// as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The value of attribute name in a tag: the text between the first two
// double quotes after the name (found in the upper-cased tag). The value
// keeps the case of the original tag text.
AnsiString AttrValue(const AnsiString& upper, const AnsiString& original, const char* name, bool* found = nullptr) {
  size_t p = upper.find(name);
  if (found) *found = p != AnsiString::npos;
  if (p == AnsiString::npos) return AnsiString();
  size_t q1 = original.find('"', p + std::strlen(name));
  if (q1 == AnsiString::npos) return AnsiString();
  size_t q2 = original.find('"', q1 + 1);
  if (q2 == AnsiString::npos) return AnsiString();
  return original.substr(q1 + 1, q2 - q1 - 1);
}

// Like AttrValue, for a name that is also the start of a longer one
// (BGCOLOR and BGCOLORTO): only an occurrence not followed by a letter counts.
AnsiString AttrExact(const AnsiString& upper, const AnsiString& original, const char* name, bool* found = nullptr) {
  size_t n = std::strlen(name);
  // For BGCOLOR in a tag that starts with BGCOLORTO, the first match is followed by "T" and
  // skipped. Both texts are then cut at the match, which keeps their positions in step and makes
  // AttrValue find this occurrence first.
  for (size_t p = upper.find(name); p != AnsiString::npos; p = upper.find(name, p + n)) {
    if (p + n < upper.size() && std::isalpha(static_cast<unsigned char>(upper[p + n]))) continue;
    return AttrValue(upper.substr(p), original.substr(p), name, found);
  }
  if (found) *found = false;
  return AnsiString();
}

// Leading blanks are skipped and reading stops at the first character that is no digit: "12px"
// gives 12, "-5" and "" give 0.
int LeadingInt(const AnsiString& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int v = 0;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    any = true;
    ++i;
    // Stopping above 100000 keeps v from overflowing on long digit strings; "1234567" ends as
    // 123456.
    if (v > 100000) break;
  }
  return any ? v : 0;
}

// Mixes red, green and blue separately, i steps of n on the way from a to b. From 0 to 255 with i
// 32 of 64 gives 127.5, rounded to 128.
COLORREF Mix(COLORREF a, COLORREF b, int i, int n) {
  auto ch = [&](int shift) {
    double from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
    return static_cast<COLORREF>(std::lround(from + i * (to - from) / n)) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

// 64 bands from one colour to another, overlapping by one pixel, clipped.
void Gradient(HDC dc, const RECT& r, TColor from, TColor to, bool horizontal) {
  const int n = 64;
  COLORREF a = ColorToRGB(from), b = ColorToRGB(to);
  int span = horizontal ? r.right - r.left : r.bottom - r.top;
  // The step is a fraction, so the bands spread evenly when the span is no multiple of 64. With a
  // span of 100 it is 1.5625, and band 1 runs from 1 to 4, one pixel into band 2.
  double step = static_cast<double>(span) / n;
  for (int i = 0; i < n; ++i) {
    RECT band = r;
    if (horizontal) {
      band.left = r.left + static_cast<int>(i * step);
      band.right = std::min<LONG>(r.right, r.left + static_cast<int>((i + 1) * step) + 1);
    } else {
      band.top = r.top + static_cast<int>(i * step);
      band.bottom = std::min<LONG>(r.bottom, r.top + static_cast<int>((i + 1) * step) + 1);
    }
    HBRUSH br = CreateSolidBrush(Mix(a, b, i, n));
    FillRect(dc, &band, br);
    DeleteObject(br);
  }
}

void FillColor(HDC dc, const RECT& r, TColor c) {
  HBRUSH br = CreateSolidBrush(ColorToRGB(c));
  FillRect(dc, &r, br);
  DeleteObject(br);
}

// A picture source resolved: a graphic, an image-list image or a system icon.
struct TPictureRef {
  THTMLPicture* Picture = nullptr;
  int ListIndex = -1;           // index into the caller's image list
  HIMAGELIST SysList = nullptr;  // shell's system list
  int SysIndex = -1;
  int Width = 0, Height = 0;
  bool Valid() const { return Picture || ListIndex >= 0 || SysList; }
};

struct TListLevel {
  bool Ordered = false;
  // The number last shown; OpenListItem raises it before use, so a list starts at 1.
  int Number = 0;
};

// What the tags have switched on so far. Run copies it before measuring a line and restores the
// copy before placing it, so a value that a tag changes and later text depends on belongs here;
// kept elsewhere, it would change twice for one line.
struct TState {
  AnsiString FontName;
  int FontHeight = 0;
  TColor FontColor = clBlack;
  TColor FontBg = clNone;
  TFontStyles Style = 0;
  bool Sub = false, Sup = false, Shadow = false, Error = false, Hidden = false, Blink = false;
  bool Highlight = false;
  TColor HiSavedColor = clBlack, HiSavedBg = clNone;
  bool InAnchor = false;
  AnsiString Href, Title;
  // Anchors are numbered from 0 in the order of the text. HoverAnchor and FocusAnchor in the
  // options are compared with this number.
  int AnchorIndex = -1;
  TColor AnchorSavedColor = clBlack;
  int AnchorStartX = 0;
  int AnchorCount = 0;
  bool AnchorDecorated = false;
  int Align = 0;  // 0 left, 1 right, 2 centre
  int Indent = 0;
  TColor ParBg = clNone, ParBgTo = clNone;
  bool ParFirstLine = false;
  std::vector<TListLevel> Lists;
  int Offset = 0;
  int Rotation = 0;
  std::vector<int> Rotations;
};

// Meant for a single Run: st_ and hit_ are not cleared at its start. The options and the result
// are held by reference and must outlive the renderer.
class TRenderer {
 public:
  TRenderer(TCanvas* canvas, const RECT& rect, const TMarkupOptions& o, TMarkupResult& r)
      : c_(canvas), rect_(rect), o_(o), r_(r) {}

  bool Run(const AnsiString& input);

 private:
  enum Mode { mMeasure, mPlace };
  // Filled by the measuring pass and then read by the placing pass, which needs the final height
  // before it can put down the first run. Height leaves out SubExt and SupExt, the extra room
  // below and above for shifted text.
  struct TLine {
    int Width = 0, Height = 0, SubExt = 0, SupExt = 0, ImageRaise = 0;
    bool ParBg = false;
    // The paragraph alignment and indent the line is placed by (a closing
    // paragraph tag on the line does not undo them for it).
    int Align = 0, Indent = 0;
  };

  void ApplyFont();
  int TextH();
  SIZE Measure(const AnsiString& run);
  void DrawRun(const AnsiString& run, int x, int bottom, int w, int h);
  void Line(AnsiString& s, int x0, int top, Mode mode, TLine& m);
  // Handles the tag at the start of s; false when it must stay for the next line.
  bool Tag(AnsiString& s, int& x, int x0, int top, Mode mode, TLine& m, bool& ended, bool& itemOnLine);
  // The tag at hand (upper-cased, as written, its name without the slash)
  // and the line it stands on.
  struct TTagCall {
    const AnsiString& up;
    const AnsiString& orig;
    const AnsiString& name;
    // x, m, ended and itemOnLine refer to the variables of the running Line, so a handler can move
    // the position, raise the line or end it.
    int& x;
    int x0, top;
    Mode mode;
    TLine& m;
    bool& ended;
    bool& itemOnLine;
    bool drawing;
    HDC dc;
  };
  using TTagHandler = void (TRenderer::*)(TTagCall&);
  bool Image(TTagCall& t, AnsiString& s, size_t gt);
  void OpenB(TTagCall& t);
  void CloseB(TTagCall& t);
  void OpenI(TTagCall& t);
  void CloseItalic(TTagCall& t);
  void OpenU(TTagCall& t);
  void CloseU(TTagCall& t);
  void OpenS(TTagCall& t);
  void CloseS(TTagCall& t);
  void OpenError(TTagCall& t);
  void CloseError(TTagCall& t);
  void OpenHidden(TTagCall& t);
  void CloseHidden(TTagCall& t);
  void OpenH(TTagCall& t);
  void CloseHighlight(TTagCall& t);
  void OpenAnchor(TTagCall& t);
  void CloseAnchor(TTagCall& t);
  void OpenFont(TTagCall& t);
  void CloseFont(TTagCall& t);
  void OpenParagraph(TTagCall& t);
  void CloseParagraph(TTagCall& t);
  void OpenO(TTagCall& t);
  void CloseO(TTagCall& t);
  void OpenListItem(TTagCall& t);
  void CloseListItem(TTagCall& t);
  void OpenRotation(TTagCall& t);
  void CloseRotation(TTagCall& t);
  TPictureRef Resolve(const AnsiString& src);
  void DrawPicture(const TPictureRef& p, const RECT& r, bool stretch);
  void Body(const AnsiString& up, const AnsiString& orig);
  bool Drawing(Mode mode) const { return mode == mPlace && !o_.HitTestOnly && !o_.MeasureOnly; }
  // A hit is tested in one pass per line. Normally that is the placing pass, where alignment has
  // fixed x; with MeasureOnly there is no such pass and measuring has to do it.
  bool HitTesting(Mode mode) const { return o_.MeasureOnly ? mode == mMeasure : mode == mPlace; }
  int Dpi() {
    int d = MarkupPixelsPerInch(c_->Handle());
    return d > 0 ? d : 96;
  }

  TCanvas* c_;
  RECT rect_;
  const TMarkupOptions& o_;
  TMarkupResult& r_;
  TState st_;
  TState caller_;
  UINT flags_ = 0;
  bool hit_ = false;
};

// Copies the state into the canvas font, and is called before text is measured or drawn; the tag
// handlers that change font values touch st_ alone.
void TRenderer::ApplyFont() {
  TFont* f = c_->Font();
  f->SetName(st_.FontName);
  f->SetHeight(st_.FontHeight);
  f->SetStyle(st_.Style);
  TColor col = st_.FontColor;
  // In the dark phase blinking text is drawn in a background colour rather than skipped, so its
  // place on the line does not change.
  if (st_.Blink && !o_.BlinkOn) col = caller_.FontBg != clNone ? caller_.FontBg : c_->Brush()->Color();
  f->SetColor(col);
}

int TRenderer::TextH() {
  ApplyFont();
  return c_->TextHeight("gh");
}

SIZE TRenderer::Measure(const AnsiString& run) {
  ApplyFont();
  // Through the canvas, so that its current font is selected into the DC.
  RECT r{0, 0, 0, 0};
  // The ellipsis flag is taken out because the full width of the run is wanted here.
  c_->DrawText(run, r, (flags_ & ~DT_END_ELLIPSIS) | DT_CALCRECT);
  SIZE s{r.right - r.left, r.bottom - r.top};
  if (s.cy == 0) s.cy = c_->TextHeight("gh");
  if (st_.Style & fsItalic) s.cx += 2;  // italic runs lean out of their box
  return s;
}

void TRenderer::DrawRun(const AnsiString& run, int x, int bottom, int w, int h) {
  ApplyFont();
  HDC dc = c_->Handle();
  RECT r{x, bottom - h, rect_.right, bottom};
  // Without wrapping, a run that starts less than the width of an "l" from the right edge is left
  // out.
  if (!o_.WordWrap && x >= rect_.right - c_->TextWidth("l")) return;
  // When wrapping, a word wider than the rectangle gets all the width it needs instead of being
  // cut at the edge.
  if (o_.WordWrap) r.right = std::max<LONG>(rect_.right, x + w);
  // A highlight goes before the background of the font. In a selected item neither is painted,
  // which leaves the selection colour visible behind the text.
  TColor bg = st_.Highlight ? clHighlight : st_.FontBg;
  if (bg != clNone && !o_.Selected) {
    RECT b{x, bottom - h, std::min<LONG>(x + w, r.right), bottom};
    FillColor(dc, b, bg);
  }
  SetBkMode(dc, TRANSPARENT);
  HFONT rotated = nullptr;
  HGDIOBJ oldFont = nullptr;
  if (st_.Rotation) {
    LOGFONTA lf{};
    GetObjectA(c_->Font()->Handle(), sizeof lf, &lf);
    // Windows takes these angles in tenths of a degree, so a rotation of 45 becomes 450.
    lf.lfEscapement = lf.lfOrientation = st_.Rotation * 10;
    rotated = CreateFontIndirectA(&lf);
  }
  const TColor textColor = c_->Font()->Color();
  // Draws the run once in a given colour and shift, so shadow and text share the code. It changes
  // the colour of the canvas font, which is why textColor was read beforehand.
  auto out = [&](int dx, int dy, TColor col) {
    c_->Font()->SetColor(col);
    if (rotated) {
      c_->TextHeight("gh");  // selects the canvas font before it is swapped
      oldFont = SelectObject(dc, rotated);
      SetTextColor(dc, ColorToRGB(col));
      TextOutA(dc, x + dx, bottom - h + dy, run.c_str(), static_cast<int>(run.size()));
      SelectObject(dc, oldFont);
    } else {
      RECT rr = r;
      OffsetRect(&rr, dx, dy);
      c_->DrawText(run, rr, flags_);
    }
  };
  // The shadow comes first, so that the text lies over it.
  if (st_.Shadow) out(o_.ShadowOffset, o_.ShadowOffset, o_.ShadowColor);
  out(0, 0, textColor);
  if (rotated) DeleteObject(rotated);
  if (st_.Error) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    int y = bottom - 1;
    MoveToEx(dc, x, y, nullptr);
    bool up = true;
    // Draws a red zigzag under the run in steps of 2 pixels. From x 10 with w 8 the points are at
    // 12, 14, 16 and 18, and their height changes between y - 2 and y.
    for (int px = x + 2; px <= x + w; px += 2, up = !up) LineTo(dc, px, up ? y - 2 : y);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// The form of the source decides: "idx:" is an image of the caller's list, "ssys:" and "lsys:" are
// small and large shell icons, text with "://" is an address, and text without a colon is a name
// in the container. Other sources, and those that cannot be found, give a reference that is not
// Valid.
TPictureRef TRenderer::Resolve(const AnsiString& src) {
  TPictureRef p;
  AnsiString up = UpperCase(src);
  if (StartsWith(up, "IDX:")) {
    int i = LeadingInt(src.substr(4));
    if (o_.Images && i >= 0 && i < o_.Images->Count()) {
      p.ListIndex = i;
      p.Width = MulDiv(o_.Images->Width(), Dpi(), 96);
      p.Height = MulDiv(o_.Images->Height(), Dpi(), 96);
    }
  } else if (StartsWith(up, "SSYS:") || StartsWith(up, "LSYS:")) {
    AnsiString rest = src.substr(5);
    bool small = up[0] == 'S';
    SHFILEINFOW fi{};
    UINT flags = SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : SHGFI_LARGEICON);
    // Digits alone are an index into the system list, so the query for the drive merely fetches
    // the list and its icon index is replaced. Other text is a file name.
    bool number = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    DWORD_PTR list;
    if (number) {
      list = SHGetFileInfoW(L"C:\\", 0, &fi, sizeof fi, flags);
      fi.iIcon = LeadingInt(rest);
    } else {
      const WideString file = WidePathOf(rest);
      // For a file that does not exist the shell is told to go by the name, so "x.txt" still gets
      // the icon of its type.
      if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) flags |= SHGFI_USEFILEATTRIBUTES;
      list = SHGetFileInfoW(file.c_str(), FILE_ATTRIBUTE_NORMAL, &fi, sizeof fi, flags);
    }
    if (list) {
      p.SysList = reinterpret_cast<HIMAGELIST>(list);
      p.SysIndex = fi.iIcon;
      int w = 0, h = 0;
      ImageList_GetIconSize(p.SysList, &w, &h);
      p.Width = w;
      p.Height = h;
    }
  } else if (src.find("://") != AnsiString::npos) {
    if (o_.PictureCache) {
      THTMLPicture* pic = o_.PictureCache->PictureByAddress(src);
      // An address that is not in the cache yet is loaded on the spot and not in the background,
      // because the layout needs its size now.
      if (!pic) {
        pic = o_.PictureCache->AppendPicture();
        pic->SetAsynchronous(false);
        pic->LoadFromAddress(src);
      }
      if (!pic->Empty() && pic->Width() > 0) p.Picture = pic;
    }
  } else if (src.find(':') == AnsiString::npos) {
    if (o_.PictureContainer) {
      THTMLPicture* pic = o_.PictureContainer->PictureByName(src);
      if (pic && !pic->Empty() && pic->Width() > 0) p.Picture = pic;
    }
  }
  if (p.Picture) {
    p.Width = p.Picture->Width();
    p.Height = p.Picture->Height();
  }
  // ImageScale applies to list images and system icons but not to pictures: a list image 16 wide
  // at 96 pixels per inch becomes 24 with a scale of 1.5.
  if (p.Valid() && o_.Scaled && !p.Picture) {
    p.Width = static_cast<int>(std::lround(p.Width * o_.ImageScale));
    p.Height = static_cast<int>(std::lround(p.Height * o_.ImageScale));
  }
  return p;
}

void TRenderer::DrawPicture(const TPictureRef& p, const RECT& r, bool stretch) {
  if (p.Picture) {
    if (stretch || !p.Picture->IsGIF() || p.Picture->GetFrameCount() <= 1) {
      p.Picture->Draw(c_, r);
    } else {
      // A frame of an animation is drawn at its offset on the background.
      RECT fr{r.left + p.Picture->FrameXPos(), r.top + p.Picture->FrameYPos(), 0, 0};
      fr.right = fr.left + p.Picture->Width();
      fr.bottom = fr.top + p.Picture->Height();
      // The background is filled first, so the frame drawn before does not show through
      // transparent parts.
      FillColor(c_->Handle(), fr, c_->Brush()->Color() == clNone ? clWindow : c_->Brush()->Color());
      p.Picture->Draw(c_, fr);
    }
  } else if (p.ListIndex >= 0) {
    // A scaled list image goes through a transparent bitmap that is stretched to r. Unscaled it is
    // drawn at its own size, and just the top left corner of r counts.
    if (o_.Scaled) {
      TBitmap bmp;
      o_.Images->GetBitmap(p.ListIndex, &bmp);
      bmp.SetTransparent(true);
      c_->StretchDraw(r, &bmp);
    } else {
      o_.Images->Draw(c_, r.left, r.top, p.ListIndex);
    }
  } else if (p.SysList) {
    ImageList_DrawEx(p.SysList, p.SysIndex, c_->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                     CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  }
}

void TRenderer::Body(const AnsiString& up, const AnsiString& orig) {
  HDC dc = c_->Handle();
  bool has = false, hasTo = false;
  AnsiString from = AttrExact(up, orig, "BGCOLOR", &has);
  AnsiString to = AttrExact(up, orig, "BGCOLORTO", &hasTo);
  if (has) {
    RECT r = rect_;
    r.left -= 2;
    if (hasTo) {
      AnsiString dir = UpperCase(AttrValue(up, orig, "DIR"));
      // Without DIR, or with "H", the colours run from left to right; another value makes them run
      // from top to bottom.
      Gradient(dc, r, MarkupColor(from), MarkupColor(to), dir.empty() || dir == "H");
    } else {
      FillColor(dc, r, MarkupColor(from));
    }
  }
  for (const char* key : {"BACKGROUND", "BGTOPLEFT", "BGTOPRIGHT"}) {
    bool found = false;
    AnsiString src = AttrValue(up, orig, key, &found);
    if (!found || src.empty()) continue;
    TPictureRef p = Resolve(src);
    // Also protects the tiling loops below, which would not end with a step of 0.
    if (!p.Valid() || p.Width <= 0 || p.Height <= 0) continue;
    bool right = std::strcmp(key, "BGTOPRIGHT") == 0;
    // The clip keeps the last row and column of tiles inside the rectangle. It is undone for each
    // picture, so it does not reach the text drawn later.
    int save = SaveDC(dc);
    IntersectClipRect(dc, rect_.left, rect_.top, rect_.right, rect_.bottom);
    // A picture is repeated: in one column along the right edge for BGTOPRIGHT, over the whole
    // area for the other two. List images and system icons are drawn once, in a top corner.
    if (p.Picture) {
      if (right) {
        for (int y = rect_.top; y < rect_.bottom; y += p.Height)
          DrawPicture(p, RECT{rect_.right - p.Width, y, rect_.right, y + p.Height}, true);
      } else {
        for (int y = rect_.top; y < rect_.bottom; y += p.Height)
          for (int x = rect_.left; x < rect_.right; x += p.Width)
            DrawPicture(p, RECT{x, y, x + p.Width, y + p.Height}, true);
      }
    } else if (p.ListIndex >= 0) {
      int x = right ? rect_.right - p.Width : rect_.left;
      DrawPicture(p, RECT{x, rect_.top, x + p.Width, rect_.top + p.Height}, false);
    } else if (p.SysList) {
      if (right && !o_.Images) {
        RestoreDC(dc, save);
        continue;
      }
      int x = right ? rect_.right - o_.Images->Width() : rect_.left;
      DrawPicture(p, RECT{x, rect_.top, x + p.Width, rect_.top + p.Height}, false);
    }
    RestoreDC(dc, save);
  }
}

bool TRenderer::Tag(AnsiString& s, int& x, int x0, int top, Mode mode, TLine& m, bool& ended, bool& itemOnLine) {
  size_t gt = s.find('>');
  // A single "<" near the end of the text is dropped by itself, so what is left of "<3" is "3".
  // With more text behind it and no ">", the whole rest is discarded.
  if (s.size() <= 2 && gt == AnsiString::npos) {
    s.erase(0, 1);
    return true;
  }
  if (gt == AnsiString::npos) {
    s.clear();
    return true;
  }
  const AnsiString orig = s.substr(1, gt - 1);
  const AnsiString up = UpperCase(orig);
  const bool closing = !up.empty() && up[0] == '/';
  // Despite its name this holds the attributes too, as in FONT SIZE="2". Handlers therefore
  // compare the start of it, and an exact test such as name == "B" matches a tag without
  // attributes.
  const AnsiString name = closing ? up.substr(1) : up;
  const char first = name.empty() ? 0 : name[0];
  TTagCall t{up, orig, name, x, x0, top, mode, m, ended, itemOnLine, Drawing(mode), c_->Handle()};

  if (!closing && first == 'L' && itemOnLine) {
    // The tag stays in s, so the next line begins with it and finds itemOnLine false again.
    ended = true;  // a second list item on a line starts a new line
    return false;
  }
  // Comes before the tag is erased, as Image takes it off by itself and may put it back for the
  // next line.
  if (!closing && StartsWith(name, "IM")) return Image(t, s, gt);
  s.erase(0, gt + 1);
  // Tags are told apart by their first letter, then by the rest of the name.
  static const struct {
    char First;
    TTagHandler Open, Close;
  } kHandlers[] = {
      {'A', &TRenderer::OpenAnchor, &TRenderer::CloseAnchor},
      {'B', &TRenderer::OpenB, &TRenderer::CloseB},
      {'E', &TRenderer::OpenError, &TRenderer::CloseError},
      {'F', &TRenderer::OpenFont, &TRenderer::CloseFont},
      {'H', &TRenderer::OpenH, &TRenderer::CloseHighlight},
      {'I', &TRenderer::OpenI, &TRenderer::CloseItalic},
      {'L', &TRenderer::OpenListItem, &TRenderer::CloseListItem},
      {'O', &TRenderer::OpenO, &TRenderer::CloseO},
      {'P', &TRenderer::OpenParagraph, &TRenderer::CloseParagraph},
      {'R', &TRenderer::OpenRotation, &TRenderer::CloseRotation},
      {'S', &TRenderer::OpenS, &TRenderer::CloseS},
      {'U', &TRenderer::OpenU, &TRenderer::CloseU},
      {'Z', &TRenderer::OpenHidden, &TRenderer::CloseHidden},
  };
  // A tag whose first letter is not in the table has no effect, but it is already gone from the
  // text.
  for (const auto& h : kHandlers)
    if (h.First == first) {
      (this->*(closing ? h.Close : h.Open))(t);
      break;
    }
  return true;
}

// <IMG SRC WIDTH HEIGHT ALIGN WRAP>: a picture that does not fit after
// what the line holds already goes to the next line.
bool TRenderer::Image(TTagCall& t, AnsiString& s, size_t gt) {
  const AnsiString& up = t.up;
  const AnsiString& orig = t.orig;
  TLine& m = t.m;
  int& x = t.x;
  const int avail = rect_.right - rect_.left - st_.Offset;
  bool hasW = false, hasH = false;
  int w = LeadingInt(AttrValue(up, orig, "WIDTH", &hasW));
  int h = LeadingInt(AttrValue(up, orig, "HEIGHT", &hasH));
  TPictureRef p = Resolve(AttrValue(up, orig, "SRC"));
  s.erase(0, gt + 1);
  // A picture that cannot be shown takes no room; its tag is used up all the same.
  if (!p.Valid() || p.Width <= 0 || p.Height <= 0) return true;
  int pw = p.Width, ph = p.Height;
  bool sized = hasW || hasH;
  // With one side given the other follows in proportion: a picture of 32 by 16 with WIDTH 64 gets
  // the height 32.
  if (hasW && !hasH) h = static_cast<int>(std::lround(static_cast<double>(w) * ph / pw));
  if (hasH && !hasW) w = static_cast<int>(std::lround(static_cast<double>(h) * pw / ph));
  if (!sized) {
    w = pw;
    h = ph;
    // List images already had the resolution applied in Resolve; doing it here again would enlarge
    // them twice.
    if (p.Picture) {
      w = MulDiv(w, Dpi(), 96);
      h = MulDiv(h, Dpi(), 96);
    }
  } else if (!p.SysList) {
    // A given size is in screen pixels of 96 per inch, as the picture's own
    // size is: on a printer it takes as much of the page as on the screen.
    // A system icon keeps its icon size.
    w = MulDiv(w, Dpi(), 96);
    h = MulDiv(h, Dpi(), 96);
  }
  int used = x - t.x0;
  // A picture wider than avail is placed where it is, since a later line would not hold it either.
  if (used > 0 && used + w > avail && w <= avail) {
    s.insert(0, "<" + orig + ">");
    t.ended = true;
    return false;
  }
  AnsiString align = UpperCase(AttrValue(up, orig, "ALIGN"));
  bool wrap = up.find("WRAP") != AnsiString::npos;
  int th = TextH();
  // With WRAP the picture hangs down from the top of the line and does not make it higher.
  // Otherwise it stands on the bottom of the line.
  if (!wrap) m.Height = std::max(m.Height, h);
  // TOP and MIDDLE lift the text instead of moving the picture. With a picture 40 high and text 16
  // high, the text is raised by 24 for TOP and by 12 for MIDDLE.
  if (align == "TOP") m.ImageRaise = std::max(m.ImageRaise, h - th);
  if (align == "MIDDLE") m.ImageRaise = std::max(m.ImageRaise, (h - th) / 2);
  int lineBottom = t.top + m.SupExt + m.Height;
  RECT ir{x, lineBottom - h, x + w, lineBottom};
  if (wrap) ir = RECT{x, t.top, x + w, t.top + h};
  if (t.drawing) DrawPicture(p, ir, sized);
  if (HitTesting(t.mode) && st_.InAnchor && o_.HitX >= ir.left && o_.HitX < ir.right && o_.HitY >= ir.top &&
      o_.HitY < ir.bottom) {
    hit_ = true;
    r_.Anchor = st_.Href;
    r_.AnchorTitle = st_.Title;
    r_.HitAnchorIndex = st_.AnchorIndex;
  }
  x += w;
  m.Width = x - t.x0;
  return true;
}

// <B>, <BR>, <BLINK>, <BODY>.
void TRenderer::OpenB(TTagCall& t) {
  if (t.name == "B") st_.Style |= fsBold;
  else if (StartsWith(t.name, "BR")) t.ended = true;
  else if (StartsWith(t.name, "BL")) st_.Blink = true;
  else if (StartsWith(t.name, "BO")) {
    // The background is painted as soon as the tag is met, so it covers what was drawn before it.
    // A selected item keeps its own background.
    if (t.drawing && !o_.Selected) Body(t.up, t.orig);
  }
}

void TRenderer::CloseB(TTagCall& t) {
  if (t.name == "B") st_.Style &= ~static_cast<TFontStyles>(fsBold);
  else {
    st_.Blink = false;
    st_.FontColor = caller_.FontColor;
  }
}

// <I>, <IND x=n>.
void TRenderer::OpenI(TTagCall& t) {
  const AnsiString& name = t.name;
  if (name == "I") st_.Style |= fsItalic;
  else if (StartsWith(name, "IN")) {
    int to = t.x0 + LeadingInt(name.substr(name.find_first_of("0123456789") == AnsiString::npos
                                               ? name.size() : name.find_first_of("0123456789")));
    // Moves forward alone: with n 40 the text goes on 40 pixels from the start of the line, unless
    // it is already past that point.
    if (t.x < to) t.x = to;
  }
}

void TRenderer::CloseItalic(TTagCall&) { st_.Style &= ~static_cast<TFontStyles>(fsItalic); }

// <U>, <UL>.
void TRenderer::OpenU(TTagCall& t) {
  if (t.name == "U") st_.Style |= fsUnderline;
  else {
    st_.Lists.push_back(TListLevel{false, 0});
    t.ended = true;
  }
}

void TRenderer::CloseU(TTagCall& t) {
  if (t.name != "U" && !st_.Lists.empty()) {
    st_.Lists.pop_back();
    t.ended = true;
  } else {
    st_.Style &= ~static_cast<TFontStyles>(fsUnderline);
  }
}

// <S>, <SUB>, <SUP>, <SHAD>.
void TRenderer::OpenS(TTagCall& t) {
  const AnsiString& name = t.name;
  if (name == "S") st_.Style |= fsStrikeOut;
  else if (name == "SUB") st_.Sub = true;
  else if (name == "SUP") st_.Sup = true;
  else if (StartsWith(name, "SH")) st_.Shadow = true;
}

void TRenderer::CloseS(TTagCall& t) {
  const AnsiString& name = t.name;
  // Either closing tag ends both, so </SUB> also switches off a superscript.
  if (StartsWith(name, "SU")) st_.Sub = st_.Sup = false;
  else if (StartsWith(name, "SH")) st_.Shadow = false;
  else if (name.size() < 3 || (name[2] != 'U' && name[2] != 'H')) st_.Style &= ~static_cast<TFontStyles>(fsStrikeOut);
}

void TRenderer::OpenError(TTagCall&) { st_.Error = true; }
void TRenderer::CloseError(TTagCall&) { st_.Error = false; }
void TRenderer::OpenHidden(TTagCall&) { st_.Hidden = true; }
void TRenderer::CloseHidden(TTagCall&) { st_.Hidden = false; }

// <HI>, <HR COLOR>.
void TRenderer::OpenH(TTagCall& t) {
  if (StartsWith(t.name, "HI")) {
    // The colours are saved when the highlight begins. A second <HI> inside it must not store the
    // highlight colours, or closing would not bring back the real ones.
    if (!st_.Highlight) {
      st_.HiSavedColor = st_.FontColor;
      st_.HiSavedBg = st_.FontBg;
    }
    st_.Highlight = true;
    if (!o_.Selected) st_.FontColor = clHighlightText;
  } else if (StartsWith(t.name, "HR")) {
    bool has = false;
    AnsiString col = AttrValue(t.up, t.orig, "COLOR", &has);
    // A rule on an empty line still needs height, as the next line starts below it.
    t.m.Height = std::max(t.m.Height, TextH());
    if (t.drawing) {
      int y = t.top + t.m.SupExt + t.m.Height + 1;
      HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(has ? MarkupColor(col) : clBlack));
      HGDIOBJ old = SelectObject(t.dc, pen);
      MoveToEx(t.dc, rect_.left, y, nullptr);
      LineTo(t.dc, rect_.right, y);
      SelectObject(t.dc, old);
      DeleteObject(pen);
    }
    t.ended = true;
  }
}

void TRenderer::CloseHighlight(TTagCall&) {
  // A closing tag without an open highlight must not restore colours that were not saved for it.
  if (st_.Highlight) {
    st_.FontColor = st_.HiSavedColor;
    st_.FontBg = st_.HiSavedBg;
  }
  st_.Highlight = false;
}

// <A HREF TITLE>: decorated unless only the anchor under the mouse is.
void TRenderer::OpenAnchor(TTagCall& t) {
  st_.InAnchor = true;
  st_.Href = AttrValue(t.up, t.orig, "HREF");
  st_.Title = AttrValue(t.up, t.orig, "TITLE");
  // Both passes begin with the same count, so an anchor has the same number when it is measured
  // and when it is drawn.
  st_.AnchorIndex = st_.AnchorCount++;
  st_.AnchorSavedColor = st_.FontColor;
  st_.AnchorStartX = t.x;
  bool decorate = !o_.HoverOnly || o_.HoverAnchor == st_.AnchorIndex;
  st_.AnchorDecorated = decorate;
  if (decorate) {
    st_.Style |= fsUnderline;
    if (o_.HoverAnchor == st_.AnchorIndex) {
      if (o_.HoverColor != clNone) st_.FontBg = o_.HoverColor;
    }
  }
  if (!o_.Selected) {
    if (decorate && o_.HoverAnchor == st_.AnchorIndex && o_.HoverTextColor != clNone)
      st_.FontColor = o_.HoverTextColor;
    else if (decorate)
      st_.FontColor = o_.AnchorColor;
  }
}

void TRenderer::CloseAnchor(TTagCall& t) {
  if (!st_.InAnchor) return;
  RECT ar{st_.AnchorStartX, t.top, t.x, t.top + t.m.SupExt + t.m.Height};
  if (hit_ && r_.HitAnchorIndex == st_.AnchorIndex && HitTesting(t.mode)) r_.HitAnchorRect = ar;
  if (t.drawing && o_.FocusAnchor == st_.AnchorIndex) {
    DrawFocusRect(t.dc, &ar);
    r_.AnchorTitle = st_.Href;
  }
  st_.InAnchor = false;
  // An anchor that was not decorated leaves the style alone, so underlining set outside it stays.
  if (st_.AnchorDecorated) st_.Style &= ~static_cast<TFontStyles>(fsUnderline);
  st_.FontColor = st_.AnchorSavedColor;
  if (o_.HoverAnchor == st_.AnchorIndex) st_.FontBg = caller_.FontBg;
}

// <FONT FACE COLOR BGCOLOR SIZE>.
void TRenderer::OpenFont(TTagCall& t) {
  const AnsiString& up = t.up;
  bool has = false;
  AnsiString face = AttrValue(up, t.orig, "FACE", &has);
  if (has && !face.empty()) st_.FontName = face;
  // The leading blank keeps the search from stopping inside BGCOLOR.
  AnsiString col = AttrValue(up, t.orig, " COLOR", &has);
  if (has && !o_.Selected) st_.FontColor = MarkupColor(col);
  col = AttrValue(up, t.orig, "BGCOLOR", &has);
  if (has && !o_.Selected) st_.FontBg = MarkupColor(col);
  size_t sz = up.find("SIZE");
  if (sz != AnsiString::npos) {
    int pts = MarkupFontSize(up.substr(sz));
    // A negative height is the height of the characters without internal leading. SIZE 2 means 10
    // points, which at 96 pixels per inch gives -13.
    if (pts > 0) st_.FontHeight = -MulDiv(pts, c_->Font()->PixelsPerInch(), 72);
  }
}

// Goes back to the font of the caller and not to an enclosing <FONT>: after an inner </FONT> the
// settings of the outer tag are gone as well.
void TRenderer::CloseFont(TTagCall&) {
  st_.FontName = caller_.FontName;
  st_.FontHeight = caller_.FontHeight;
  st_.FontColor = caller_.FontColor;
  st_.FontBg = caller_.FontBg;
}

// <P ALIGN INDENT BGCOLOR BGCOLORTO>.
void TRenderer::OpenParagraph(TTagCall& t) {
  AnsiString align = UpperCase(AttrValue(t.up, t.orig, "ALIGN"));
  st_.Align = align == "RIGHT" ? 1 : align == "CENTER" ? 2 : 0;
  st_.Indent = LeadingInt(AttrValue(t.up, t.orig, "INDENT"));
  bool has = false, hasTo = false;
  AnsiString bg = AttrExact(t.up, t.orig, "BGCOLOR", &has);
  AnsiString to = AttrExact(t.up, t.orig, "BGCOLORTO", &hasTo);
  st_.ParBg = has ? MarkupColor(bg) : clNone;
  st_.ParBgTo = hasTo ? MarkupColor(to) : clNone;
  st_.ParFirstLine = true;
  t.m.ParBg = st_.ParBg != clNone;
  // The alignment must be known before x is chosen, so it is noted while measuring; when the line
  // is placed, Run has already used it.
  if (t.mode == mMeasure) {
    t.m.Align = st_.Align;
    t.m.Indent = st_.Indent;
  }
}

void TRenderer::CloseParagraph(TTagCall& t) {
  st_.ParBg = st_.ParBgTo = clNone;
  st_.Align = 0;
  st_.Indent = 0;
  t.ended = true;
}

// <OL>, <OFS n>; </O> (the offset) and </OL>.
void TRenderer::OpenO(TTagCall& t) {
  const AnsiString& name = t.name;
  if (StartsWith(name, "OL")) {
    st_.Lists.push_back(TListLevel{true, 0});
    t.ended = true;
  } else if (StartsWith(name, "OF")) {
    size_t d = name.find_first_of("0123456789");
    // The offset lasts until </O>, and following lines start at it too. The position on this line
    // is moved forward when it lies before the offset and is otherwise kept.
    st_.Offset = d == AnsiString::npos ? 0 : LeadingInt(name.substr(d));
    if (t.x < t.x0 + st_.Offset) t.x = t.x0 + st_.Offset;
  }
}

void TRenderer::CloseO(TTagCall& t) {
  if (t.name == "O") st_.Offset = 0;
  else if (!st_.Lists.empty()) {
    st_.Lists.pop_back();
    t.ended = true;
  }
}

// <LI TYPE COLOR>: a number in an ordered list, else a bullet, a square or
// a circle, indented by the list level.
void TRenderer::OpenListItem(TTagCall& t) {
  int& x = t.x;
  TLine& m = t.m;
  t.itemOnLine = true;
  int level = static_cast<int>(st_.Lists.size());
  if (level == 0) level = 1;
  // The first level starts at the beginning of the line and each deeper one 12 pixels further in,
  // so level 3 starts at 24. An item outside a list counts as level 1.
  int bx = t.x0 + 12 * (level - 1);
  if (x < bx) x = bx;
  AnsiString type = UpperCase(AttrValue(t.up, t.orig, "TYPE"));
  bool has = false;
  AnsiString col = AttrValue(t.up, t.orig, "COLOR", &has);
  TColor bc = has ? MarkupColor(col) : st_.FontColor;
  int th = TextH();
  m.Height = std::max(m.Height, th);
  AnsiString bullet;
  // The number is raised in both passes. It still counts once per item, because Run restores the
  // list state between them.
  if (!st_.Lists.empty() && st_.Lists.back().Ordered)
    bullet = IntToStr(++st_.Lists.back().Number) + ". ";
  else
    bullet = (level % 2 == 1) ? AnsiString(1, '\xB7') : AnsiString("o");
  if (t.drawing) {
    HDC dc = t.dc;
    if (type == "SQUARE" || type == "CIRCLE") {
      HBRUSH br = CreateSolidBrush(ColorToRGB(bc));
      HGDIOBJ ob = SelectObject(dc, br);
      // Without an outline an ellipse comes out one pixel smaller, so the 9 below gives a circle
      // of about the size of the square. The pen is a stock object and is not deleted.
      HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
      int y = t.top + 2;
      if (type == "SQUARE") {
        RECT sq{x, y, x + 8, y + 8};
        FillRect(dc, &sq, br);
      } else {
        Ellipse(dc, x, y, x + 9, y + 9);
      }
      SelectObject(dc, op);
      SelectObject(dc, ob);
      DeleteObject(br);
    } else {
      AnsiString saveName = st_.FontName;
      // The font name is changed just for this ApplyFont. The text after the bullet calls
      // ApplyFont again and gets its own font back.
      st_.FontName = "Symbol";
      ApplyFont();
      st_.FontName = saveName;
      c_->Font()->SetColor(bc);
      c_->TextOut(x, t.top + m.SupExt + m.Height - th, bullet);
    }
  }
  x += 12;
  m.Width = x - t.x0;
}

void TRenderer::CloseListItem(TTagCall& t) { t.ended = true; }

// <ROT n>: rotations nest.
void TRenderer::OpenRotation(TTagCall& t) {
  st_.Rotations.push_back(st_.Rotation);
  // Without digits the position is npos; min turns it into the length of the name, so an empty
  // text is read and the rotation is 0.
  st_.Rotation = LeadingInt(t.name.substr(std::min(t.name.size(), t.name.find_first_of("0123456789"))));
}

void TRenderer::CloseRotation(TTagCall&) {
  if (!st_.Rotations.empty()) {
    st_.Rotation = st_.Rotations.back();
    st_.Rotations.pop_back();
  }
}

// Takes one line's worth off the front of s and leaves the rest. The measuring pass starts m
// afresh and fills it; the placing pass must be given the m of that same text, as its positions
// depend on the heights in it.
void TRenderer::Line(AnsiString& s, int x0, int top, Mode mode, TLine& m) {
  const bool drawing = Drawing(mode);
  HDC dc = c_->Handle();
  if (drawing && (st_.ParBg != clNone || m.ParBg)) {
    RECT lr{rect_.left, top, rect_.right, top + m.SupExt + m.Height + m.SubExt};
    if (st_.ParBgTo != clNone && st_.ParFirstLine)
      Gradient(dc, lr, st_.ParBg, st_.ParBgTo, true);
    else if (st_.ParBg != clNone)
      FillColor(dc, lr, st_.ParBg);
  }
  int x = x0 + st_.Offset;
  if (mode == mMeasure) {
    m = TLine{};
    m.Align = st_.Align;
    m.Indent = st_.Indent;
  }
  int avail = rect_.right - rect_.left - st_.Offset;
  bool ended = false, itemOnLine = false;
  int lastBlank = 0;
  while (!s.empty() && !ended) {
    size_t lt = s.find('<');
    size_t len = lt == AnsiString::npos ? s.size() : lt;
    // When wrapping, a run is one word with the blank behind it, so a line can break after a
    // blank. Otherwise a run reaches up to the next tag.
    if (o_.WordWrap) {
      size_t sp = s.find(' ');
      if (sp != AnsiString::npos && sp < len) len = sp + 1;
    }
    if (len > 0) {
      AnsiString run = s.substr(0, len);
      ReplaceRunEntities(run);
      SIZE sz = Measure(run);
      int w = st_.Hidden ? 0 : sz.cx;
      int used = x - x0;
      // A word moves on when something stands before it and it would fit into a full line; a wider
      // word stays and runs over. With avail 100 and used 60, a word of 40 moves and one of 39
      // stays.
      if (o_.WordWrap && used > 0 && used + w >= avail && w < avail) break;  // to the next line
      s.erase(0, len);
      // The text is collected while measuring, so the placing pass does not add it a second time.
      // Hidden text is included, though it takes no width.
      if (mode == mMeasure || o_.MeasureOnly) r_.PlainText += run;
      int th = sz.cy;
      if (mode == mMeasure) {
        m.Height = std::max(m.Height, th);
        // Shifted text adds a quarter of its height to the line: 4 pixels below or above for text
        // 16 high.
        if (st_.Sub) m.SubExt = std::max(m.SubExt, th / 4);
        if (st_.Sup) m.SupExt = std::max(m.SupExt, th / 4);
      }
      if (!st_.Hidden) {
        int bottom = top + m.SupExt + m.Height - m.ImageRaise;
        if (st_.Sup) bottom -= m.SupExt;
        if (st_.Sub) bottom += m.SubExt;
        if (HitTesting(mode) && st_.InAnchor && o_.HitX >= x && o_.HitX < x + w && o_.HitY < bottom &&
            o_.HitY >= bottom - th && o_.HitY >= top) {
          hit_ = true;
          r_.Anchor = st_.Href;
          r_.AnchorTitle = st_.Title;
          r_.HitAnchorIndex = st_.AnchorIndex;
        }
        if (drawing) DrawRun(run, x, bottom, w, th);
        x += w;
        // Remembers the width of a blank at the end of the run. It is taken off when the line is
        // done, so right-aligned and centred text is placed by its visible part.
        lastBlank = (!run.empty() && run.back() == ' ') ? Measure(" ").cx : 0;
      }
      if (mode == mMeasure) m.Width = std::max(m.Width, x - x0);
    }
    if (!s.empty() && s[0] == '<') {
      if (!Tag(s, x, x0, top, mode, m, ended, itemOnLine)) break;
      if (mode == mMeasure) m.Width = std::max(m.Width, x - x0);
    }
  }
  if (mode == mMeasure) {
    m.Width -= lastBlank;
    // A line with nothing but a break still takes the height of a line of text.
    if (m.Height == 0) m.Height = TextH();
  }
  st_.ParFirstLine = false;
}

bool TRenderer::Run(const AnsiString& input) {
  HDC dc = c_->Handle();
  TFont saved;
  saved.Assign(c_->Font());
  TColor savedBrush = c_->Brush()->Color();
  int savedBk = SetBkMode(dc, TRANSPARENT);

  st_.FontName = c_->Font()->Name();
  st_.FontHeight = c_->Font()->Height();
  st_.FontColor = c_->Font()->Color();
  st_.Style = c_->Font()->Style();
  // The starting state of the canvas, which closing tags go back to and which is not changed after
  // these lines.
  caller_ = st_;
  caller_.FontBg = clNone;
  c_->Brush()->SetStyle(bsClear);

  flags_ = DT_SINGLELINE | DT_BOTTOM | DT_EXPANDTABS | DT_EXTERNALLEADING;
  // A single "&" between blanks is meant as itself; without this flag DrawText would drop it and
  // underline the next character.
  if (input.find(" & ") != AnsiString::npos) flags_ |= DT_NOPREFIX;
  if (!o_.WordWrap) flags_ |= DT_END_ELLIPSIS;
  // Right-to-left reading only means something where the system reads so.
  bool rtl = o_.RightToLeft && MarkupMiddleEastLocale && MarkupMiddleEastLocale();
  if (rtl) flags_ |= DT_RTLREADING;

  AnsiString s = input;
  ReplaceTextEntities(s);
  Normalise(s);

  int top = rect_.top;
  int gh = TextH();
  r_.Width = 0;
  r_.Height = 0;
  bool firstLine = true;
  while (!s.empty()) {
    // Blanks and control characters at both ends go.
    size_t b = 0;
    while (b < s.size() && IsBlankOrControl(s[b])) ++b;
    s.erase(0, b);
    while (!s.empty() && IsBlankOrControl(s.back())) s.pop_back();
    if (s.empty()) break;
    if (!firstLine) r_.PlainText += "\r";
    firstLine = false;

    // Measuring changes both the text and the state, so it works on a copy of the text, and a copy
    // of the state is kept for the placing pass.
    TState before = st_;
    AnsiString probe = s;
    TLine m;
    Line(probe, rect_.left, top, mMeasure, m);
    int x = rect_.left;
    int avail = rect_.right - rect_.left;
    int align = rtl && m.Align != 2 ? 1 - m.Align : m.Align;  // left and right swap
    // With a rectangle from 0 to 200 and a line of 60, x becomes 140 at the right and 70 in the
    // centre. A line that is too wide starts at the left edge, so its beginning can be seen.
    if (align == 1 && rect_.right - m.Width > rect_.left) x = rect_.right - m.Width;
    else if (align == 2 && (avail - m.Width) / 2 > 0) x = rect_.left + (avail - m.Width) / 2;
    x += m.Indent;
    if (o_.MeasureOnly) {
      // Without a placing pass the text left over from measuring becomes the rest, and the state
      // goes on from there.
      s = probe;
    } else {
      int count = st_.AnchorCount;
      st_ = before;
      Line(s, x, top, mPlace, m);
      st_.AnchorCount = std::max(st_.AnchorCount, count);
    }
    r_.Width = std::max(r_.Width, m.Width + 2);
    int advance = m.Height + o_.LineSpacing + m.SubExt + m.SupExt;
    top += advance;
    r_.Height += advance;
    // Stops when a line of plain text would no longer fit below, so Height then covers the lines
    // drawn and not the whole text. Measuring goes on to the end.
    if (!o_.MeasureOnly && top + gh > rect_.bottom) break;
  }
  // Empty text still counts as one line high.
  r_.Height = std::max(r_.Height, gh);
  r_.AnchorCount = st_.AnchorCount;

  c_->Font()->Assign(&saved);
  c_->Brush()->SetColor(savedBrush);
  SetBkMode(dc, savedBk);
  return hit_;
}

}  // namespace

// These two are variables, so another function can be put in their place. Run tests the first for
// null before the call; Dpi calls the second without a test.
bool (*MarkupMiddleEastLocale)() = [] { return GetSystemMetrics(SM_MIDEASTENABLED) != 0; };
int (*MarkupPixelsPerInch)(HDC dc) = [](HDC dc) { return GetDeviceCaps(dc, LOGPIXELSX); };

TColor MarkupColor(const AnsiString& value) {
  if (!value.empty() && value[0] == '#') {
    AnsiString hex = UpperCase(value.substr(1, 6));
    if (hex.size() == 6 && hex.find_first_not_of("0123456789ABCDEF") == AnsiString::npos) {
      unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
      // The text has red first while TColor has red in the lowest byte, so the outer bytes change
      // places: "#FF8000" becomes 0x0080FF.
      return static_cast<TColor>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
    }
    // Text after "#" that is not six hex digits gives 0, which is black, as an unknown name does
    // below. Digits after the sixth are ignored.
    return 0;
  }
  static const std::pair<const char*, unsigned> table[] = {
      {"clred", 0x0000FF},   {"clblack", 0x000000},  {"clblue", 0xFF0000},    {"clgreen", 0x008000},
      {"claqua", 0xFFFF00},  {"clyellow", 0x00FFFF}, {"clfuchsia", 0xFF00FF}, {"clwhite", 0xFFFFFF},
      {"cllime", 0x00FF00},  {"clsilver", 0xC0C0C0}, {"clgray", 0x808080},    {"clolive", 0x008080},
      {"clnavy", 0x800000},  {"clpurple", 0x800080}, {"clteal", 0x808000},    {"clmaroon", 0x000080},
      {"clbackground", 0xFF000001}, {"clactivecaption", 0xFF000002}, {"clinactivecaption", 0xFF000003},
      {"clmenu", 0xFF000004}, {"clwindow", 0xFF000005}, {"clwindowframe", 0xFF000006},
      {"clmenutext", 0xFF000007}, {"clwindowtext", 0xFF000008}, {"clcaptiontext", 0xFF000009},
      {"clactiveborder", 0xFF00000A}, {"clinactiveborder", 0xFF00000B}, {"clappworkspace", 0xFF00000C},
      {"clhighlight", 0xFF00000D}, {"clhighlighttext", 0xFF00000E}, {"clbtnface", 0xFF00000F},
      {"clbtnshadow", 0xFF000010}, {"clgraytext", 0xFF000011}, {"clbtntext", 0xFF000012},
      {"clinactivecaptiontext", 0xFF000013}, {"clbtnhighlight", 0xFF000014}, {"cl3ddkshadow", 0xFF000015},
      {"cl3dlight", 0xFF000016}, {"clinfotext", 0xFF000017}, {"clinfobk", 0xFF000018},
  };
  AnsiString low = LowerCase(value);
  for (const auto& [name, col] : table)
    if (low == name) return static_cast<TColor>(col);
  return 0;
}

// Takes the whole attribute or the bare value. 1 to 5 are steps of a scale and other numbers are
// points: SIZE="3" gives 12 and SIZE="9" gives 9. Text without a number gives 0, which OpenFont
// ignores.
int MarkupFontSize(const AnsiString& value) {
  size_t eq = value.find('=');
  AnsiString rest = eq == AnsiString::npos ? value : value.substr(eq + 1);
  size_t q = rest.find('"');
  if (q != AnsiString::npos) rest = rest.substr(q + 1);
  int n = LeadingInt(rest);
  static const int sizes[] = {8, 10, 12, 14, 16};
  return n >= 1 && n <= 5 ? sizes[n - 1] : n;
}

bool DrawMarkup(TCanvas* canvas, const AnsiString& text, const RECT& rect, const TMarkupOptions& options,
                TMarkupResult& result) {
  // Cleared first, so nothing from an earlier call stays in a result that is used again. The
  // return value tells whether the point in the options lies on an anchor.
  result = TMarkupResult{};
  TRenderer r(canvas, rect, options, result);
  return r.Run(text);
}

// For callers that just want the text painted: default options, and the result is dropped.
void DrawMarkupSimple(TCanvas* canvas, const AnsiString& text, const RECT& rect) {
  TMarkupOptions o;
  TMarkupResult r;
  DrawMarkup(canvas, text, rect, o, r);
}

}  // namespace kelnor

// A skin with real art, drawn here pixel by pixel: gradients, rounded and
// anti-aliased buttons, a set of glyphs (arrows, check marks, caption-button
// signs, a size grip) and a frame built up in layers (outline, glossy
// caption, bevelled border, inner line) with a mask for its rounded top
// corners. Nothing is taken from elsewhere.
//
//   ArtSkin skin;                     // description and pictures in a fresh folder
//   auto store = skin.files.Pack();   // packed by the skin store's own packer
//
// Its records: "toolbutton", "resizebutton", "resizetoolbutton",
// "toolmenubutton" (buttons of any size), "panel", "statusbar", "stdlabel",
// "hscrollbar", "vscrollbar", "combobox", "listbox" and "droplist" (the
// combo box's list), "vupdown" and "hupdown"; the frame objects "caption",
// "minbutton", "maxbutton" and "closebutton"; SKINCOLORS. The pictures are
// "frame.bmp" with "framemask.bmp" (the form frame) and "controls.bmp"
// (every control, active picture 0).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/SkinFixture.h"

namespace kelnor::test {
namespace art {

struct Rgb {
  double r, g, b;
};
inline Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// The colour as a skin description writes it (red in the low byte).
inline std::string Enc(Rgb c) {
  const auto ch = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return std::to_string(ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16);
}
inline TColor ToColor(Rgb c) {
  const auto ch = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return static_cast<TColor>(ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16);
}

// The palette.
constexpr Rgb kBack{234, 238, 244};      // the form's client
constexpr Rgb kInk{30, 40, 60};          // text
constexpr Rgb kLine{128, 144, 170};      // control borders
constexpr Rgb kHotLine{214, 142, 48};    // borders under the mouse
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kKey{255, 0, 255};         // transparent key of glyph cells
constexpr Rgb kCaptionTop{102, 142, 204};
constexpr Rgb kCaptionBottom{40, 72, 128};
constexpr Rgb kSelTop{96, 146, 222};
constexpr Rgb kSelBottom{44, 92, 172};

using Fill = std::function<Rgb(double x, double y)>;
inline Fill Flat(Rgb c) {
  return [c](double, double) { return c; };
}
// Top to bottom over [y0, y1).
inline Fill Vertical(Rgb top, Rgb bottom, double y0, double y1) {
  return [=](double, double y) { return Mix(top, bottom, (y - y0) / std::max(1.0, y1 - y0 - 1)); };
}
inline Fill Horizontal(Rgb left, Rgb right, double x0, double x1) {
  return [=](double x, double) { return Mix(left, right, (x - x0) / std::max(1.0, x1 - x0 - 1)); };
}

// A picture drawn with coverage: every shape blends over what is there by
// how much of each pixel it covers.
class Raster {
 public:
  Raster(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<size_t>(w * h), fill) {}
  int Width() const { return w_; }
  int Height() const { return h_; }
  Rgb At(int x, int y) const { return px_[static_cast<size_t>(y * w_ + x)]; }
  void Blend(int x, int y, Rgb c, double coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    Rgb& p = px_[static_cast<size_t>(y * w_ + x)];
    p = Mix(p, c, coverage);
  }
  // A hard-edged rectangle [x0, x1) x [y0, y1).
  void Rect(int x0, int y0, int x1, int y1, const Fill& fill) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) Blend(x, y, fill(x, y), 1.0);
  }
  // A rounded rectangle [x0, x1) x [y0, y1) of corner radius r, its edge
  // anti-aliased. Corners listed in top (or bottom) only round those.
  void RoundRect(double x0, double y0, double x1, double y1, double r, const Fill& fill, bool top = true,
                 bool bottom = true) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
    for (int y = std::max(0, static_cast<int>(y0) - 1); y < std::min(h_, static_cast<int>(y1) + 1); ++y)
      for (int x = std::max(0, static_cast<int>(x0) - 1); x < std::min(w_, static_cast<int>(x1) + 1); ++x) {
        // Four samples a side: the share of the pixel inside the shape.
        int in = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const bool round = (py < cy && top) || (py >= cy && bottom);
            const double rr = round ? r : 0;
            const double qx = std::abs(px - cx) - (hw - rr), qy = std::abs(py - cy) - (hh - rr);
            const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - rr;
            in += d <= 0 ? 1 : 0;
          }
        if (in) Blend(x, y, fill(x, y), in / 16.0);
      }
  }
  // A round-capped stroke from a to b, w wide.
  void Stroke(double ax, double ay, double bx, double by, double w, Rgb c) {
    const int x0 = static_cast<int>(std::floor(std::min(ax, bx) - w)), x1 = static_cast<int>(std::ceil(std::max(ax, bx) + w));
    const int y0 = static_cast<int>(std::floor(std::min(ay, by) - w)), y1 = static_cast<int>(std::ceil(std::max(ay, by) + w));
    const double dx = bx - ax, dy = by - ay, len2 = std::max(1e-9, dx * dx + dy * dy);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        int in = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
            in += std::hypot(px - (ax + t * dx), py - (ay + t * dy)) <= w / 2 ? 1 : 0;
          }
        if (in) Blend(x, y, c, in / 16.0);
      }
  }
  // A filled triangle, anti-aliased.
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgb c) {
    const auto side = [](double px, double py, double x0, double y0, double x1, double y1) {
      return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    const int x0 = static_cast<int>(std::floor(std::min({ax, bx, cx}))), x1 = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
    const int y0 = static_cast<int>(std::floor(std::min({ay, by, cy}))), y1 = static_cast<int>(std::ceil(std::max({ay, by, cy})));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        int in = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const double s1 = side(px, py, ax, ay, bx, by), s2 = side(px, py, bx, by, cx, cy),
                         s3 = side(px, py, cx, cy, ax, ay);
            in += ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) ? 1 : 0;
          }
        if (in) Blend(x, y, c, in / 16.0);
      }
  }
  SkinPainter Painter() const {
    return [this](int x, int y) { return ToColor(At(x, y)); };
  }

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

// ---- Glyphs: each centred on (cx, cy), about s pixels across ------------------------

inline void ArrowGlyph(Raster& r, double cx, double cy, double s, int kind, Rgb c) {
  const double a = s / 2, b = s / 4;
  switch (kind) {
    case 1: r.Triangle(cx - b, cy, cx + b, cy - a, cx + b, cy + a, c); break;  // left
    case 2: r.Triangle(cx + b, cy, cx - b, cy - a, cx - b, cy + a, c); break;  // right
    case 3: r.Triangle(cx, cy - b, cx - a, cy + b, cx + a, cy + b, c); break;  // up
    default: r.Triangle(cx, cy + b, cx - a, cy - b, cx + a, cy - b, c); break;  // down
  }
}
inline void CheckGlyph(Raster& r, double cx, double cy, double s, Rgb c) {
  r.Stroke(cx - s * 0.38, cy + s * 0.02, cx - s * 0.1, cy + s * 0.3, s * 0.2, c);
  r.Stroke(cx - s * 0.1, cy + s * 0.3, cx + s * 0.4, cy - s * 0.32, s * 0.2, c);
}
inline void CloseGlyph(Raster& r, double cx, double cy, double s, Rgb c) {
  r.Stroke(cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, 1.9, c);
  r.Stroke(cx + s / 2, cy - s / 2, cx - s / 2, cy + s / 2, 1.9, c);
}
inline void MaximizeGlyph(Raster& r, double cx, double cy, double s, Rgb c) {
  const double h = s / 2;
  r.Rect(static_cast<int>(cx - h), static_cast<int>(cy - h), static_cast<int>(cx + h), static_cast<int>(cy - h + 2), Flat(c));
  r.Stroke(cx - h + 0.5, cy - h, cx - h + 0.5, cy + h - 0.5, 1.2, c);
  r.Stroke(cx + h - 0.5, cy - h, cx + h - 0.5, cy + h - 0.5, 1.2, c);
  r.Stroke(cx - h + 0.5, cy + h - 0.5, cx + h - 0.5, cy + h - 0.5, 1.2, c);
}
inline void MinimizeGlyph(Raster& r, double cx, double cy, double s, Rgb c) {
  r.Rect(static_cast<int>(cx - s / 2), static_cast<int>(cy + s / 2 - 2), static_cast<int>(cx + s / 2),
         static_cast<int>(cy + s / 2), Flat(c));
}

// ---- The controls picture ---------------------------------------------------------------

constexpr int kControlsW = 360, kControlsH = 264;

// A rounded button face in a w x h cell at (x, y): border, gradient body,
// a highlight line under its top edge, on the form's client colour.
inline void ButtonFace(Raster& r, int x, int y, int w, int h, Rgb line, Rgb top, Rgb bottom, double radius = 5) {
  r.Rect(x, y, x + w, y + h, Flat(kBack));
  r.RoundRect(x, y, x + w, y + h, radius, Flat(line));
  r.RoundRect(x + 1, y + 1, x + w - 1, y + h - 1, radius - 1, Vertical(top, bottom, y + 1, y + h - 1));
  r.RoundRect(x + 2, y + 1.2, x + w - 2, y + 2.2, 1, Flat(Mix(top, kWhite, 0.7)));
}

// Button looks by state.
struct ButtonLook {
  Rgb line, top, bottom;
};
constexpr ButtonLook kNormal{kLine, {252, 253, 255}, {210, 219, 233}};
constexpr ButtonLook kHot{kHotLine, {255, 248, 230}, {255, 212, 138}};
constexpr ButtonLook kDown{{64, 92, 140}, {168, 188, 220}, {204, 216, 236}};
constexpr ButtonLook kDisabled{{190, 196, 206}, {242, 244, 247}, {232, 235, 240}};

// The groove of a scroll bar (horizontal when wide).
inline void Groove(Raster& r, int x, int y, int w, int h) {
  const bool horz = w >= h;
  if (horz)
    r.Rect(x, y, x + w, y + h, Vertical({214, 221, 232}, {240, 243, 248}, y, y + h));
  else
    r.Rect(x, y, x + w, y + h, Horizontal({214, 221, 232}, {240, 243, 248}, x, x + w));
}
// A scroll-bar thumb: a rounded pill with three grip lines, on the groove.
inline void Thumb(Raster& r, int x, int y, int w, int h, const ButtonLook& look) {
  Groove(r, x, y, w, h);
  const bool horz = w >= h;
  if (horz) {
    r.RoundRect(x + 1, y + 2, x + w - 1, y + h - 2, 5, Flat(look.line));
    r.RoundRect(x + 2, y + 3, x + w - 2, y + h - 3, 4, Vertical(look.top, look.bottom, y + 3, y + h - 3));
    for (int i = -1; i <= 1; ++i) r.Rect(x + w / 2 + i * 3, y + 6, x + w / 2 + i * 3 + 1, y + h - 6, Flat(look.line));
  } else {
    r.RoundRect(x + 2, y + 1, x + w - 2, y + h - 1, 5, Flat(look.line));
    r.RoundRect(x + 3, y + 2, x + w - 3, y + h - 2, 4, Horizontal(look.top, look.bottom, x + 3, x + w - 3));
    for (int i = -1; i <= 1; ++i) r.Rect(x + 6, y + h / 2 + i * 3, x + w - 6, y + h / 2 + i * 3 + 1, Flat(look.line));
  }
}
// A small arrow button (scroll bars, up-downs) of a look, arrow kind 1-4.
inline void ArrowButton(Raster& r, int x, int y, int w, int h, const ButtonLook& look, int kind) {
  ButtonFace(r, x, y, w, h, look.line, look.top, look.bottom, 3);
  ArrowGlyph(r, x + w / 2.0, y + h / 2.0, 7, kind, kInk);
}
// A selection bar: rounded blue gradient.
inline void Selection(Raster& r, int x, int y, int w, int h, bool framed) {
  r.Rect(x, y, x + w, y + h, Flat(kWhite));
  r.RoundRect(x + 1, y + 1, x + w - 1, y + h - 1, 3, Flat(framed ? Rgb{30, 60, 120} : kSelBottom));
  r.RoundRect(x + 2, y + 2, x + w - 2, y + h - 2, 2, Vertical(kSelTop, kSelBottom, y + 2, y + h - 2));
}

// The rectangles of controls.bmp (x, y, right, bottom).
struct Box {
  int l, t, r, b;
  std::string Text() const {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
  }
};
constexpr Box kButtonNormal{0, 0, 64, 24}, kButtonHot{0, 24, 64, 48}, kButtonDown{0, 48, 64, 72},
    kButtonDisabled{0, 72, 64, 96};
constexpr Box kPanel{64, 0, 164, 80};
constexpr Box kStatus{164, 0, 264, 24};
constexpr Box kHScroll{0, 100, 120, 117};
constexpr Box kVScroll{340, 100, 357, 220};
constexpr Box kCombo{0, 140, 120, 162}, kComboHot{0, 162, 120, 184};
constexpr Box kComboButtonHot{140, 224, 159, 242}, kComboButtonDown{160, 224, 179, 242};
constexpr Box kFocusItem{0, 184, 60, 200};
constexpr Box kList{60, 184, 140, 244};
constexpr Box kRow{140, 184, 220, 202}, kRowSelected{140, 202, 220, 220}, kRowFocused{220, 118, 300, 136};
constexpr Box kVUpDown{220, 184, 237, 214}, kHUpDown{220, 214, 250, 231};
// Caption buttons under the mouse and pressed (their frame looks are in frame.bmp).
constexpr int kCaptionCellY = 100;
constexpr Box kMinHot{200, 100, 218, 118}, kMaxHot{218, 100, 236, 118}, kCloseHot{236, 100, 254, 118},
    kMinDown{254, 100, 272, 118}, kMaxDown{272, 100, 290, 118}, kCloseDown{290, 100, 308, 118};
// Glyph cells on the transparent key colour (16 x 16 at y 246).
constexpr Box kCheckOn{0, 246, 16, 262}, kCheckOff{16, 246, 32, 262}, kMarker{32, 246, 41, 251},
    kMarkerHot{41, 246, 50, 251}, kMarkerDown{50, 246, 59, 251}, kGrip{64, 246, 78, 260};
// Scroll-bar pieces: hot and pressed buttons, thumbs.
constexpr Box kHLeftHot{0, 117, 17, 134}, kHRightHot{17, 117, 34, 134}, kHLeftDown{34, 117, 51, 134},
    kHRightDown{51, 117, 68, 134}, kHThumb{68, 117, 108, 134}, kHThumbHot{108, 117, 148, 134},
    kHThumbDown{148, 117, 188, 134};
constexpr Box kVTopHot{140, 140, 157, 157}, kVBottomHot{157, 140, 174, 157}, kVTopDown{174, 140, 191, 157},
    kVBottomDown{191, 140, 208, 157}, kVThumb{208, 140, 225, 180}, kVThumbHot{225, 140, 242, 180},
    kVThumbDown{242, 140, 259, 180};
constexpr Box kVUpHot{237, 184, 254, 199}, kVDownHot{237, 199, 254, 214}, kVUpDown2{254, 184, 271, 199},
    kVDownDown{254, 199, 271, 214};
constexpr Box kHUpHot{250, 214, 265, 231}, kHDownHot{265, 214, 280, 231}, kHUpDown2{280, 214, 295, 231},
    kHDownDown{295, 214, 310, 231};

// The caption gradient at frame row y (the caption band is rows 1 to 30).
inline Rgb CaptionAt(double y) {
  Rgb c = Mix(kCaptionTop, kCaptionBottom, (y - 1) / 29.0);
  if (y < 14) c = Mix(c, kWhite, 0.18);  // the gloss on the upper half
  return c;
}
// A caption button in an 18 x 18 cell at (x, y), whose rows lie at frame
// rows fy and on: close is red, the others blue; sign 0 min, 1 max, 2 close.
inline void CaptionButton(Raster& r, int x, int y, int fy, int sign, int state) {
  r.Rect(x, y, x + 18, y + 18, [&](double, double py) { return CaptionAt(fy + (py - y)); });
  const bool close = sign == 2;
  Rgb top = close ? Rgb{230, 120, 96} : Rgb{130, 166, 220}, bottom = close ? Rgb{178, 48, 36} : Rgb{62, 98, 158};
  if (state == 1) top = Mix(top, kWhite, 0.35), bottom = Mix(bottom, kWhite, 0.25);
  if (state == 2) top = Mix(top, Rgb{0, 0, 0}, 0.3), bottom = Mix(bottom, Rgb{0, 0, 0}, 0.2);
  r.RoundRect(x, y, x + 18, y + 18, 4, Flat({24, 36, 64}));
  r.RoundRect(x + 1, y + 1, x + 17, y + 17, 3, Vertical(top, bottom, y + 1, y + 17));
  r.RoundRect(x + 2, y + 1.3, x + 16, y + 2.3, 1, Flat(Mix(top, kWhite, 0.6)));
  if (sign == 0) MinimizeGlyph(r, x + 9, y + 9, 8, kWhite);
  if (sign == 1) MaximizeGlyph(r, x + 9, y + 9, 8, kWhite);
  if (sign == 2) CloseGlyph(r, x + 9, y + 9, 7, kWhite);
}

inline Raster ControlsPicture() {
  Raster r(kControlsW, kControlsH, kBack);
  const ButtonLook looks[] = {kNormal, kHot, kDown, kDisabled};
  for (int i = 0; i < 4; ++i) ButtonFace(r, 0, i * 24, 64, 24, looks[i].line, looks[i].top, looks[i].bottom);

  // Panel: a glossy caption band 22 high over a light body, rounded corners.
  r.RoundRect(kPanel.l, kPanel.t, kPanel.r, kPanel.b, 6, Flat({96, 116, 150}));
  r.RoundRect(kPanel.l + 1, kPanel.t + 1, kPanel.r - 1, kPanel.b - 1, 5, Vertical({252, 253, 255}, {232, 237, 245}, 22, 79));
  r.RoundRect(kPanel.l + 1, kPanel.t + 1, kPanel.r - 1, kPanel.t + 22, 5,
              [](double, double y) { return CaptionAt(1 + (y - 1) * 29.0 / 21.0); }, true, false);
  r.Rect(kPanel.l + 1, kPanel.t + 22, kPanel.r - 1, kPanel.t + 23, Flat({70, 96, 140}));

  // Status bar: a soft band with a line on top.
  r.Rect(kStatus.l, kStatus.t, kStatus.r, kStatus.b, Vertical({240, 243, 248}, {206, 215, 229}, 0, 24));
  r.Rect(kStatus.l, kStatus.t, kStatus.r, kStatus.t + 1, Flat(kLine));
  r.Rect(kStatus.l, kStatus.t + 1, kStatus.r, kStatus.t + 2, Flat(kWhite));

  // Horizontal scroll bar: arrow buttons at both ends of a groove.
  Groove(r, kHScroll.l + 17, kHScroll.t, 86, 17);
  ArrowButton(r, kHScroll.l, kHScroll.t, 17, 17, kNormal, 1);
  ArrowButton(r, kHScroll.r - 17, kHScroll.t, 17, 17, kNormal, 2);
  ArrowButton(r, kHLeftHot.l, kHLeftHot.t, 17, 17, kHot, 1);
  ArrowButton(r, kHRightHot.l, kHRightHot.t, 17, 17, kHot, 2);
  ArrowButton(r, kHLeftDown.l, kHLeftDown.t, 17, 17, kDown, 1);
  ArrowButton(r, kHRightDown.l, kHRightDown.t, 17, 17, kDown, 2);
  Thumb(r, kHThumb.l, kHThumb.t, 40, 17, kNormal);
  Thumb(r, kHThumbHot.l, kHThumbHot.t, 40, 17, kHot);
  Thumb(r, kHThumbDown.l, kHThumbDown.t, 40, 17, kDown);
  // Vertical scroll bar.
  Groove(r, kVScroll.l, kVScroll.t + 17, 17, 86);
  ArrowButton(r, kVScroll.l, kVScroll.t, 17, 17, kNormal, 3);
  ArrowButton(r, kVScroll.l, kVScroll.b - 17, 17, 17, kNormal, 4);
  ArrowButton(r, kVTopHot.l, kVTopHot.t, 17, 17, kHot, 3);
  ArrowButton(r, kVBottomHot.l, kVBottomHot.t, 17, 17, kHot, 4);
  ArrowButton(r, kVTopDown.l, kVTopDown.t, 17, 17, kDown, 3);
  ArrowButton(r, kVBottomDown.l, kVBottomDown.t, 17, 17, kDown, 4);
  Thumb(r, kVThumb.l, kVThumb.t, 17, 40, kNormal);
  Thumb(r, kVThumbHot.l, kVThumbHot.t, 17, 40, kHot);
  Thumb(r, kVThumbDown.l, kVThumbDown.t, 17, 40, kDown);

  // Combo box: a white field in a rounded frame, its button at the right.
  for (int hot = 0; hot < 2; ++hot) {
    const Box& b = hot ? kComboHot : kCombo;
    const ButtonLook& look = hot ? kHot : kNormal;
    r.Rect(b.l, b.t, b.r, b.b, Flat(kBack));
    r.RoundRect(b.l, b.t, b.r, b.b, 4, Flat(look.line));
    r.RoundRect(b.l + 1, b.t + 1, b.r - 1, b.b - 1, 3, Flat(kWhite));
    r.RoundRect(b.l + 99, b.t + 2, b.l + 118, b.t + 20, 3, Vertical(look.top, look.bottom, b.t + 2, b.t + 20));
    r.Rect(b.l + 98, b.t + 3, b.l + 99, b.t + 19, Flat(Mix(look.line, kWhite, 0.4)));
    ArrowGlyph(r, b.l + 108.5, b.t + 11, 8, 4, kInk);
  }
  for (int down = 0; down < 2; ++down) {
    const Box& b = down ? kComboButtonDown : kComboButtonHot;
    const ButtonLook& look = down ? kDown : kHot;
    r.Rect(b.l, b.t, b.r, b.b, Flat(kWhite));
    r.RoundRect(b.l, b.t, b.r, b.b, 3, Vertical(look.top, look.bottom, b.t, b.b));
    ArrowGlyph(r, b.l + 9.5, b.t + 9 + down, 8, 4, kInk);
  }
  Selection(r, kFocusItem.l, kFocusItem.t, 60, 16, false);

  // List box frame and its rows.
  r.Rect(kList.l, kList.t, kList.r, kList.b, Flat(kBack));
  r.RoundRect(kList.l, kList.t, kList.r, kList.b, 4, Flat(kLine));
  r.RoundRect(kList.l + 1, kList.t + 1, kList.r - 1, kList.b - 1, 3, Flat(kWhite));
  r.Rect(kRow.l, kRow.t, kRow.r, kRow.b, Flat(kWhite));
  r.Rect(kRow.l + 4, kRow.b - 1, kRow.r - 4, kRow.b, Flat({236, 240, 246}));
  Selection(r, kRowSelected.l, kRowSelected.t, 80, 18, false);
  Selection(r, kRowFocused.l, kRowFocused.t, 80, 18, true);

  // Up-downs: two arrow buttons each.
  ArrowButton(r, kVUpDown.l, kVUpDown.t, 17, 15, kNormal, 3);
  ArrowButton(r, kVUpDown.l, kVUpDown.t + 15, 17, 15, kNormal, 4);
  ArrowButton(r, kVUpHot.l, kVUpHot.t, 17, 15, kHot, 3);
  ArrowButton(r, kVDownHot.l, kVDownHot.t, 17, 15, kHot, 4);
  ArrowButton(r, kVUpDown2.l, kVUpDown2.t, 17, 15, kDown, 3);
  ArrowButton(r, kVDownDown.l, kVDownDown.t, 17, 15, kDown, 4);
  ArrowButton(r, kHUpDown.l, kHUpDown.t, 15, 17, kNormal, 1);
  ArrowButton(r, kHUpDown.l + 15, kHUpDown.t, 15, 17, kNormal, 2);
  ArrowButton(r, kHUpHot.l, kHUpHot.t, 15, 17, kHot, 2);
  ArrowButton(r, kHDownHot.l, kHDownHot.t, 15, 17, kHot, 1);
  ArrowButton(r, kHUpDown2.l, kHUpDown2.t, 15, 17, kDown, 2);
  ArrowButton(r, kHDownDown.l, kHDownDown.t, 15, 17, kDown, 1);

  // Caption buttons under the mouse and pressed.
  const Box hot[] = {kMinHot, kMaxHot, kCloseHot}, down[] = {kMinDown, kMaxDown, kCloseDown};
  for (int s = 0; s < 3; ++s) {
    CaptionButton(r, hot[s].l, hot[s].t, 7, s, 1);
    CaptionButton(r, down[s].l, down[s].t, 7, s, 2);
  }

  // Glyph cells on the key colour: check boxes (a margin of key colour so
  // that the box keeps its border when drawn transparently), menu markers
  // and the size grip.
  for (const Box& b : {kCheckOn, kCheckOff}) {
    r.Rect(b.l, b.t, b.r, b.b, Flat(kKey));
    r.Rect(b.l + 1, b.t + 1, b.r - 1, b.b - 1, Flat({70, 96, 140}));
    r.Rect(b.l + 2, b.t + 2, b.r - 2, b.b - 2, Vertical(kWhite, {222, 230, 242}, b.t + 2, b.b - 2));
  }
  CheckGlyph(r, kCheckOn.l + 8, kCheckOn.t + 8, 10, {28, 80, 170});
  const Rgb markers[] = {kInk, {190, 100, 10}, kWhite};
  const Box cells[] = {kMarker, kMarkerHot, kMarkerDown};
  for (int i = 0; i < 3; ++i) {
    const Box& b = cells[i];
    r.Rect(b.l, b.t, b.r, b.b, Flat(kKey));
    // A pixel arrow: no blending against the key colour.
    for (int row = 0; row < 4; ++row) r.Rect(b.l + 1 + row, b.t + row, b.r - 1 - row, b.t + row + 1, Flat(markers[i]));
  }
  r.Rect(kGrip.l, kGrip.t, kGrip.r, kGrip.b, Flat(kKey));
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j <= k; ++j) {
      const int x = kGrip.l + 12 - (k - j) * 4, y = kGrip.t + 12 - j * 4;
      r.Rect(x - 1, y - 1, x + 1, y + 1, Flat(kWhite));
      r.Rect(x - 2, y - 2, x, y, Flat({110, 124, 150}));
    }
  return r;
}

// ---- The frame ----------------------------------------------------------------------------

constexpr int kFrameW = 240, kFrameH = 160;
constexpr Box kFrameClient{6, 30, 234, 154};
constexpr Box kMinButton{170, 7, 188, 25}, kMaxButton{192, 7, 210, 25}, kCloseButton{214, 7, 232, 25};

// Inside the frame's shape: rounded top corners of radius 8.
inline double FrameCoverage(int x, int y) {
  const double r = 8;
  int in = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      if (py >= r) {
        ++in;
        continue;
      }
      const double cx = px < r ? r : (px > kFrameW - r ? kFrameW - r : px);
      in += std::hypot(px - cx, py - r) <= r ? 1 : 0;
    }
  return in / 16.0;
}

inline Raster FramePicture() {
  Raster r(kFrameW, kFrameH, kBack);
  // Layer 1: the border body, darkening downward, lighter toward the outside.
  r.Rect(0, 0, kFrameW, kFrameH, [](double x, double y) {
    const double edge = std::min({x, kFrameW - 1 - x, kFrameH - 1 - y});
    return Mix(Mix({88, 126, 186}, {50, 84, 142}, y / kFrameH), {36, 64, 116}, 1 - std::min(edge, 6.0) / 6.0 * 0.6);
  });
  // Layer 2: the glossy caption band.
  r.Rect(1, 1, kFrameW - 1, 30, [](double, double y) { return CaptionAt(y); });
  // Layer 3: a dark line around the client, a light line outside it.
  r.Rect(kFrameClient.l - 1, kFrameClient.t - 1, kFrameClient.r + 1, kFrameClient.b + 1, Flat({26, 42, 74}));
  r.Rect(kFrameClient.l, kFrameClient.t, kFrameClient.r, kFrameClient.b, Flat(kBack));
  r.Rect(kFrameClient.l - 2, kFrameClient.b + 1, kFrameClient.r + 2, kFrameClient.b + 2, Flat({120, 150, 200}));
  // Layer 4: the outline, rounded at the top; outside it the mask cuts the window.
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x) {
      const double in = FrameCoverage(x, y);
      const bool edge = x == 0 || y == 0 || x == kFrameW - 1 || y == kFrameH - 1;
      if (in < 1 || edge) r.Blend(x, y, {20, 30, 52}, 1.0);
      // One pixel in from a rounded edge also takes the outline, by coverage.
      if (in == 1 && y < 9 && (FrameCoverage(x - 1, y) < 1 || FrameCoverage(x + 1, y) < 1 || FrameCoverage(x, y - 1) < 1))
        r.Blend(x, y, {20, 30, 52}, 0.7);
    }
  // The caption buttons in their normal look.
  CaptionButton(r, kMinButton.l, kMinButton.t, kMinButton.t, 0, 0);
  CaptionButton(r, kMaxButton.l, kMaxButton.t, kMaxButton.t, 1, 0);
  CaptionButton(r, kCloseButton.l, kCloseButton.t, kCloseButton.t, 2, 0);
  return r;
}

inline Raster FrameMask() {
  Raster r(kFrameW, kFrameH, kWhite);
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      if (FrameCoverage(x, y) >= 0.5) r.Blend(x, y, {0, 0, 0}, 1.0);
  return r;
}

// ---- The description ----------------------------------------------------------------------

inline SkinKeys NinePart(const Box& b, int edge, bool stretch = true) {
  const int w = b.r - b.l, h = b.b - b.t;
  const auto pt = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
  SkinKeys k{{"pictureindex", "0"},
             {"skinrect", b.Text().c_str()},
             {"lefttoppoint", pt(edge, edge).c_str()},
             {"righttoppoint", pt(w - edge, edge).c_str()},
             {"leftbottompoint", pt(edge, h - edge).c_str()},
             {"rightbottompoint", pt(w - edge, h - edge).c_str()},
             {"clientrect", (std::to_string(edge) + "," + std::to_string(edge) + "," + std::to_string(w - edge) +
                             "," + std::to_string(h - edge))
                                .c_str()}};
  if (stretch)
    for (const char* s : {"leftstretch", "topstretch", "rightstretch", "bottomstretch", "stretcheffect"})
      k.emplace_back(s, "1");
  return k;
}
inline SkinKeys& Add(SkinKeys& k, const SkinKeys& more) {
  k.insert(k.end(), more.begin(), more.end());
  return k;
}

inline SkinDescription Description() {
  SkinDescription d;
  d.Version("skinname", "Kelnor Avond").Version("skinauthor", "Kelnor").Version("skincomments", "Drawn by the test");
  d.Picture("picture", "frame.bmp").Picture("mask", "framemask.bmp").ActivePicture("controls.bmp");
  const Box& c = kFrameClient;
  d.FormInfo("lefttoppoint", "20,30")
      .FormInfo("righttoppoint", "160,30")
      .FormInfo("leftbottompoint", "20,154")
      .FormInfo("rightbottompoint", "160,154")
      .FormInfo("clientrect", c.Text().c_str())
      .FormInfo("captionrect", "6,2,160,28")
      .FormInfo("buttonsrect", "170,7,232,25")
      .FormInfo("leftstretch", "1")
      .FormInfo("topstretch", "1")
      .FormInfo("rightstretch", "1")
      .FormInfo("bottomstretch", "1")
      .FormInfo("borderwidth", "6")
      .FormInfo("formminwidth", "200")
      .FormInfo("formminheight", "120");
  const std::string ink = Enc(kInk), white = Enc(kWhite);
  d.Object("caption", "caption",
           {{"skinrect", "6,2,164,28"}, {"textrect", "8,0,150,26"}, {"defaultcaption", "1"},
            {"fontname", "Arial"}, {"fontheight", "15"}, {"fontstyle", "fsbold"},
            {"fontcolor", Enc({214, 226, 244}).c_str()}, {"activefontcolor", white.c_str()},
            {"alignment", "taleftjustify"}, {"shadow", "1"}, {"shadowcolor", Enc({16, 28, 56}).c_str()},
            {"activeshadowcolor", Enc({16, 28, 56}).c_str()}});
  const struct {
    const char* name;
    const char* command;
    const char* hint;
    Box normal, hot, down;
  } buttons[] = {{"minbutton", "cmminimize", "Minimize", kMinButton, kMinHot, kMinDown},
                 {"maxbutton", "cmmaximize", "Maximize", kMaxButton, kMaxHot, kMaxDown},
                 {"closebutton", "cmclose", "Close", kCloseButton, kCloseHot, kCloseDown}};
  for (const auto& b : buttons)
    d.Object(b.name, "stdbutton",
             {{"command", b.command}, {"hint", b.hint}, {"skinrect", b.normal.Text().c_str()},
              {"activepictureindex", "0"}, {"activeskinrect", b.hot.Text().c_str()},
              {"downrect", b.down.Text().c_str()}});

  // Buttons of any size: nine parts, the middle stretched.
  SkinKeys button = NinePart(kButtonNormal, 6);
  Add(button, {{"activeskinrect", kButtonHot.Text().c_str()}, {"downskinrect", kButtonDown.Text().c_str()},
               {"disabledskinrect", kButtonDisabled.Text().c_str()}, {"fontname", "Arial"}, {"fontheight", "14"},
               {"fontcolor", ink.c_str()}, {"activefontcolor", Enc({96, 52, 0}).c_str()},
               {"downfontcolor", Enc({16, 36, 80}).c_str()}, {"disabledfontcolor", Enc({150, 156, 168}).c_str()},
               {"menumarkerrect", kMarker.Text().c_str()}, {"menumarkeractiverect", kMarkerHot.Text().c_str()},
               {"menumarkerdownrect", kMarkerDown.Text().c_str()},
               {"menumarkertransparentcolor", Enc(kKey).c_str()}});
  for (const char* name : {"toolbutton", "resizebutton", "resizetoolbutton", "combobutton"})
    d.Control(name, "button", button);
  d.Control("toolmenubutton", "menubutton", button);

  SkinKeys panel = NinePart(kPanel, 10);
  panel[6] = {"clientrect", "4,23,96,76"};
  panel[2] = {"lefttoppoint", "10,23"};
  panel[3] = {"righttoppoint", "90,23"};
  Add(panel, {{"captionrect", "8,2,92,21"}, {"alignment", "taleftjustify"}, {"fontname", "Arial"},
              {"fontheight", "14"}, {"fontstyle", "fsbold"}, {"fontcolor", white.c_str()},
              {"checkimagerect", kCheckOn.Text().c_str()}, {"uncheckimagerect", kCheckOff.Text().c_str()}});
  d.Control("panel", "panel", panel);
  SkinKeys status = NinePart(kStatus, 4);
  Add(status, {{"gripperrect", kGrip.Text().c_str()}, {"grippertransparent", "1"},
               {"grippertransparentcolor", Enc(kKey).c_str()}, {"fontcolor", ink.c_str()}});
  d.Control("statusbar", "panel", status);
  d.Control("stdlabel", "stdlabel", {{"fontcolor", ink.c_str()}, {"activefontcolor", Enc({40, 90, 180}).c_str()}});

  d.Control("hscrollbar", "scrollbar",
            {{"pictureindex", "0"}, {"skinrect", kHScroll.Text().c_str()}, {"lefttoppoint", "17,0"},
             {"righttoppoint", "103,0"}, {"clientrect", "17,0,103,17"}, {"stretcheffect", "1"},
             {"trackarea", "17,0,103,17"}, {"downbuttonrect", "0,0,17,17"}, {"upbuttonrect", "103,0,120,17"},
             {"activedownbuttonrect", kHLeftHot.Text().c_str()}, {"activeupbuttonrect", kHRightHot.Text().c_str()},
             {"downdownbuttonrect", kHLeftDown.Text().c_str()}, {"downupbuttonrect", kHRightDown.Text().c_str()},
             {"thumbrect", kHThumb.Text().c_str()}, {"activethumbrect", kHThumbHot.Text().c_str()},
             {"downthumbrect", kHThumbDown.Text().c_str()}, {"thumboffset1", "8"}, {"thumboffset2", "8"},
             {"thumbstretcheffect", "1"}});
  d.Control("vscrollbar", "scrollbar",
            {{"pictureindex", "0"}, {"skinrect", kVScroll.Text().c_str()}, {"lefttoppoint", "0,17"},
             {"leftbottompoint", "0,103"}, {"clientrect", "0,17,17,103"}, {"stretcheffect", "1"},
             {"trackarea", "0,17,17,103"}, {"downbuttonrect", "0,0,17,17"}, {"upbuttonrect", "0,103,17,120"},
             {"activedownbuttonrect", kVTopHot.Text().c_str()}, {"activeupbuttonrect", kVBottomHot.Text().c_str()},
             {"downdownbuttonrect", kVTopDown.Text().c_str()}, {"downupbuttonrect", kVBottomDown.Text().c_str()},
             {"thumbrect", kVThumb.Text().c_str()}, {"activethumbrect", kVThumbHot.Text().c_str()},
             {"downthumbrect", kVThumbDown.Text().c_str()}, {"thumboffset1", "8"}, {"thumboffset2", "8"},
             {"thumbstretcheffect", "1"}});

  d.Control("combobox", "combobox",
            {{"pictureindex", "0"}, {"skinrect", kCombo.Text().c_str()}, {"lefttoppoint", "6,0"},
             {"righttoppoint", "96,0"}, {"clientrect", "3,3,97,19"}, {"stretcheffect", "1"},
             {"activeskinrect", kComboHot.Text().c_str()}, {"focusitemrect", kFocusItem.Text().c_str()},
             {"itemleftoffset", "4"}, {"itemrightoffset", "4"}, {"itemtextrect", "4,0,56,16"},
             {"focusitemstretcheffect", "1"}, {"fontname", "Arial"}, {"fontheight", "14"},
             {"fontcolor", ink.c_str()}, {"activefontcolor", ink.c_str()}, {"focusfontcolor", white.c_str()},
             {"buttonrect", "99,2,118,20"}, {"activebuttonrect", kComboButtonHot.Text().c_str()},
             {"downbuttonrect", kComboButtonDown.Text().c_str()}, {"listboxname", "droplist"}});
  SkinKeys list = NinePart(kList, 6);
  list[6] = {"clientrect", "2,2,78,58"};
  Add(list, {{"itemrect", kRow.Text().c_str()}, {"activeitemrect", kRowSelected.Text().c_str()},
             {"focusitemrect", kRowFocused.Text().c_str()}, {"itemleftoffset", "5"}, {"itemrightoffset", "5"},
             {"itemtextrect", "6,0,74,18"}, {"fontname", "Arial"}, {"fontheight", "14"}, {"fontcolor", ink.c_str()},
             {"activefontcolor", white.c_str()}, {"focusfontcolor", white.c_str()}});
  d.Control("listbox", "listbox", list);
  d.Control("droplist", "listbox", list);

  d.Control("vupdown", "updown",
            {{"pictureindex", "0"}, {"skinrect", kVUpDown.Text().c_str()}, {"upbuttonrect", "0,0,17,15"},
             {"downbuttonrect", "0,15,17,30"}, {"activeupbuttonrect", kVUpHot.Text().c_str()},
             {"activedownbuttonrect", kVDownHot.Text().c_str()}, {"downupbuttonrect", kVUpDown2.Text().c_str()},
             {"downdownbuttonrect", kVDownDown.Text().c_str()}});
  d.Control("hupdown", "updown",
            {{"pictureindex", "0"}, {"skinrect", kHUpDown.Text().c_str()}, {"upbuttonrect", "15,0,30,17"},
             {"downbuttonrect", "0,0,15,17"}, {"activeupbuttonrect", kHUpHot.Text().c_str()},
             {"activedownbuttonrect", kHDownHot.Text().c_str()}, {"downupbuttonrect", kHUpDown2.Text().c_str()},
             {"downdownbuttonrect", kHDownDown.Text().c_str()}});

  d.Section("SKINCOLORS", {{"cbtnface", Enc(kBack).c_str()},
                           {"cbtntext", ink.c_str()},
                           {"cwindow", white.c_str()},
                           {"cwindowtext", ink.c_str()},
                           {"chighlight", Enc(kSelBottom).c_str()},
                           {"chighlighttext", white.c_str()},
                           {"cbtnhighlight", white.c_str()},
                           {"cbtnshadow", Enc(kLine).c_str()},
                           {"c3dlight", Enc({220, 226, 236}).c_str()},
                           {"c3ddkshadow", Enc({70, 84, 110}).c_str()}});
  return d;
}

}  // namespace art

// The skin on disk: its description and its three pictures in a fresh folder.
class ArtSkin {
 public:
  ArtSkin() : files(art::Description().Text()) {
    const art::Raster frame = art::FramePicture(), mask = art::FrameMask(), controls = art::ControlsPicture();
    files.AddPicture("frame.bmp", frame.Width(), frame.Height(), frame.Painter());
    files.AddPicture("framemask.bmp", mask.Width(), mask.Height(), mask.Painter());
    files.AddPicture("controls.bmp", controls.Width(), controls.Height(), controls.Painter());
  }
  TestSkin files;
};

}  // namespace kelnor::test

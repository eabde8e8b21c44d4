#!/usr/bin/env python3
"""Cases for check_handler_calls.py: over a planted tree, the check finds
each kind of handler call with its function, and fails on a call the
listing does not name, on a listed call that is gone, and on a call listed
as watched in a function that holds no watch, or listed as still open."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_handler_calls as check  # noqa: E402

SOURCE = """
#include "x.h"
// OnNever(this) in a comment is no call
namespace kelnor {
class TThing {
 public:
  void Inline() { if (OnInline) OnInline(this); }
  TNotifyEvent OnInline;
};
void TThing::Click() {
  if (OnClick) OnClick(this);
}
void TThing::Watched(int x) {
  const TFreedWatch self{this};
  item->OnChange(this);
  if (self.Freed()) return;
  Repaint();
}
bool TThing::Copied() {
  const TNotifyEvent call = OnShow;
  call(this);
  const char* s = "OnString(this)";
  return true;
}
TThing::TThing(TComponent* owner) : TBase(owner), count_(0) {
  auto f = [this] { OnLambda(this); };
}
}  // namespace kelnor
"""

EXPECTED = {
    ("skin/Thing.cpp", "Inline", "OnInline"),
    ("skin/Thing.cpp", "TThing::Click", "OnClick"),
    ("skin/Thing.cpp", "TThing::Watched", "OnChange"),
    ("skin/Thing.cpp", "TThing::Copied", "OnShow"),
    ("skin/Thing.cpp", "TThing::TThing", "OnLambda"),
}

LISTING = [
    "skin/Thing.cpp | Inline | OnInline | returns: the call ends its function",
    "skin/Thing.cpp | TThing::Click | OnClick | returns: the call ends its function",
    "skin/Thing.cpp | TThing::Watched | OnChange | watch: self, read first",
    "skin/Thing.cpp | TThing::Copied | OnShow | returns: only a constant after it",
    "skin/Thing.cpp | TThing::TThing | OnLambda | returns: the lambda is only made here",
]


def run(listing_lines, source=SOURCE):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "skin"))
        with open(os.path.join(root, "skin", "Thing.cpp"), "w") as fh:
            fh.write(source)
        listing = os.path.join(root, "listing.txt")
        with open(listing, "w") as fh:
            fh.write("\n".join(listing_lines) + "\n")
        return check.check(root, listing)


def main():
    failures = []
    sites, problems = run(LISTING)
    if sites != EXPECTED:
        failures.append(f"found {sorted(sites)}, expected {sorted(EXPECTED)}")
    if problems:
        failures.append(f"a full listing fails: {problems}")
    cases = [
        ("a call listed nowhere", LISTING[1:], "nobody listed"),
        ("a listed call that is gone", LISTING + ["skin/Thing.cpp | TThing::Gone | OnGone | returns: x"],
         "listed but not found"),
        ("watched without a watch", [line.replace("returns: the call ends its function", "watch: claimed")
                                     if "Click" in line else line for line in LISTING], "holds no watch"),
        ("a reason of no known kind", [line.replace("returns: the lambda", "fine: the lambda") for line in LISTING],
         "starts with one of"),
        ("a site still open", [line.replace("returns: the lambda", "open: the lambda") for line in LISTING],
         "still open"),
    ]
    for what, lines, expected in cases:
        _, problems = run(lines)
        if not any(expected in p for p in problems):
            failures.append(f"{what}: expected a problem with '{expected}', got {problems}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(cases) + 1} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

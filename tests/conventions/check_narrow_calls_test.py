#!/usr/bin/env python3
"""Cases for check_narrow_calls.py: each a small source file and the calls
the check must find in it; and the whole check, over a planted tree, fails
on a narrow call the allow-list does not name and passes once it is wide."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_narrow_calls as check  # noqa: E402

HEADER = """
#define GetFileAttributes __MINGW_NAME_AW(GetFileAttributes)
#define MessageBox __MINGW_NAME_AW(MessageBox)
#define DeleteFile __MINGW_NAME_AW(DeleteFile)
#define SendMessage __MINGW_NAME_AW(SendMessage)
#define SHGetPathFromIDList __MINGW_NAME_AW(SHGetPathFromIDList)
#define LVM_INSERTITEM __MINGW_NAME_AW(LVM_INSERTITEM)
#ifdef UNICODE
#define GetTempPath GetTempPathW
#else
#define GetTempPath GetTempPathA
#endif
"""

CASES = [
    ("the narrow name of a pair", "DWORD a = GetFileAttributesA(name.c_str());", ["GetFileAttributesA"]),
    ("the wide name is no finding", "DWORD a = GetFileAttributesW(WidePathOf(name).c_str());", []),
    ("the bare name is the narrow one without UNICODE", "n = GetTempPath(MAX_PATH, buf);", ["GetTempPathA"]),
    ("the bare name from the global scope", "::MessageBox(owner, t, c, MB_OK);", ["MessageBoxA"]),
    ("the program's own function of a macro's name is its own", "bool DeleteFile(const AnsiString& p);\n"
     "void F() { DeleteFile(p); obj.MessageBox(1); p->GetTempPath(); TFoo::MessageBox(2); }", []),
    ("names in comments and strings do not count",
     "// GetFileAttributesA(x)\nconst char* s = \"SHGetPathFromIDListA(p)\";\n/* DeleteFileA(f) */", []),
    ("a message with a text, by a constant or by its narrow form",
     "SendMessageA(h, WM_SETTEXT, 0, (LPARAM)s);\nSendMessageA(h, LVM_INSERTITEMA, 0, (LPARAM)&it);\n"
     "SendMessageA(h, LVM_INSERTITEM, 0, (LPARAM)&it);",
     ["SendMessageA(text)", "SendMessageA(text)", "SendMessageA(text)"]),
    ("a message without a text", "SendMessageA(h, WM_SETREDRAW, FALSE, 0);", ["SendMessageA"]),
    ("conversions to the code page",
     "a = WideToAnsi(w);\nb = WideToAnsi(w, CP_OEMCP);\nc = WideToCodePage(w, CP_ACP);\n"
     "WideCharToMultiByte(CP_ACP, 0, w, -1, buf, n, nullptr, nullptr);\nd = Utf8ToAnsi(u);",
     ["WideToAnsi", "WideToAnsi", "WideToCodePage", "WideCharToMultiByte", "Utf8ToAnsi"]),
    ("conversions to UTF-8 are no finding",
     "a = WideToAnsi(w, CP_UTF8);\nc = WideToCodePage(w, codePageOfFile);\n"
     "WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, n, nullptr, nullptr);\nAnsiString WideToAnsi(const WideString& s);",
     []),
    ("narrow-only functions of the runtime that take a path", "FILE* f = fopen(name, \"rb\");\nint r = _mkdir(p);",
     ["fopen", "_mkdir"]),
]


def header_macros():
    """The A/W names of HEADER, as the check reads them from the headers."""
    with tempfile.TemporaryDirectory() as include:
        with open(os.path.join(include, "fake.h"), "w") as f:
            f.write(HEADER)
        return check.windows_names(include)


def failed_cases(cases, find):
    """How many of the (title, source, expected) cases find (source -> the
    (name, offset) found) answers otherwise, each printed."""
    failures = 0
    for title, source, expected in cases:
        found = [name for name, _ in find(source)]
        if found != expected:
            failures += 1
            print(f"FAIL {title}: found {found}, expected {expected}")
    return failures


def run_cases():
    macros = header_macros()
    own = {"DeleteFile"}
    return failed_cases(CASES, lambda source: check.narrow_calls(check.strip_comments_and_strings(source), macros, own))


CONTROL_CASES = [
    ("a list box the program does not draw", "auto* b = new TListBox(this);\nb->SetAlign(alClient);",
     ["TListBox(ansi)"]),
    ("a list box the program draws", "NEListBox = new TListBox(this);\nNEListBox->SetParent(p);\n"
     "NEListBox->SetStyle(lbOwnerDrawFixed);", []),
    ("a virtual list box the program draws", "auto* b = new TListBox(this);\nb->SetStyle(lbVirtualOwnerDraw);", []),
    ("ANSI memos and edits", "m = new TSxMemo(this);\ne = Make<TEdit>(this, p, 1, 2, 3, 4);",
     ["TSxMemo(ansi)", "TEdit(ansi)"]),
    ("a plain list view", "LVDupMat = new TListView(this);", ["TListView(ansi)"]),
    ("wide ones are no finding", "m = new TPathListMemo(this);\ne = Make<TSbEdit>(this, p);\nTListBoxItem x;\n"
     "lv = new TPathListView(this);", []),
]


def run_control_cases():
    failures = 0
    for title, source, expected in CONTROL_CASES:
        found = [name for name, _ in check.ansi_controls(check.strip_comments_and_strings(source))]
        if found != expected:
            failures += 1
            print(f"FAIL {title}: found {found}, expected {expected}")
    return failures


# A path text into a window's text through the code page, and narrow
# functions fetched by their names.
WINDOW_CASES = [
    ("a caption built from a folder", 'SetCaption("Kelnor - " + IntToStr(n) + " uit " + S.MaterialFolder);',
     ["SetCaption(path)"]),
    ("a path widened by AnsiToWide into a label",
     "lb->SetCaption(AnsiToWide(path));\nMessageBoxW(h, AnsiToWide(\"map \" + folder).c_str(), t, 0);",
     ["AnsiToWide(path)", "AnsiToWide(path)"]),
    ("a hint and an edit's text from a file name", "e->SetHint(fileName);\ne->SetText(\"<a>\" + LinkTarget);",
     ["SetHint(path)", "SetText(path)"]),
    ("the path text's letters, wide texts and texts of no path are no finding",
     "SetCaption(WidePathOf(\"uit \" + S.MaterialFolder));\nlb->SetCaption(L\"Map\");\n"
     "e->SetText(edPath->WideText());\nl->SetCaption(S.LinkedCountLabel);\nl->SetCaption(AnsiToWide(IntToStr(n)));\n"
     "void SetCaption(const AnsiString& path);\nlines.SetText(PathTextOf(wide));", []),
]
FETCH_CASES = [
    ("a narrow function fetched by name, also through a helper",
     'auto f = GetProcAddress(m, "SHGetPathFromIDListA");\nauto g = Proc<F>(user32, "GetTempPathA");',
     ["SHGetPathFromIDListA", "GetTempPathA"]),
    ("wide ones, functions without a pair and strings that are no argument are no finding",
     'f = GetProcAddress(m, "SHGetPathFromIDListW");\ng = GetProcAddress(m, "GradientFill");\n'
     'const char* s = "MessageBoxA";\n// GetProcAddress(m, "DeleteFileA")', []),
]


def run_window_cases():
    macros = header_macros()
    return failed_cases(WINDOW_CASES, lambda source: check.window_path_texts(check.strip_comments_and_strings(source))) + \
        failed_cases(FETCH_CASES, lambda source: check.fetched_narrow_functions(
            source, check.strip_comments_and_strings(source), macros))


SKINNED_CONTROL_CASES = [
    ("the skinned list and combo box filled through Items()",
     "l = new TskSkinListBox(this);\nl->Items()->Add(name);\nc = Make<TskSkinComboBox>(this, p, 1, 2, 3, 4);",
     ["TskSkinListBox(ansi)", "TskSkinComboBox(ansi)"]),
    ("their rows filled wide", "l = new TskSkinListBox(this);\nl->SetParent(p);\nl->WideItems()->Add(name);", []),
    ("the skinned edits are wide windows", "e = new TskCustomEdit(this);\nn = Make<TskSkinNumEdit>(this, p);", []),
    ("their classes named otherwise are no finding", "TskSkinComboBox* cbDocSize;\nclass TskSkinListBox;", []),
]


def run_finder_cases(cases, finder):
    """Each case's source through one of the check's finders."""
    return failed_cases(cases, lambda source: finder(check.strip_comments_and_strings(source)))


CANVAS_CASES = [
    ("a caption measured and drawn through the canvas",
     "w = c->TextWidth(item->Caption());\nc->TextOut(2, 2, MenuItem->Caption());\nc->TextRect(r, x, y, text);",
     ["TCanvas.TextWidth(text)", "TCanvas.TextOut(text)", "TCanvas.TextRect(text)"]),
    ("literals and empty texts are no finding",
     'c->TextWidth("");\nc->TextHeight("Wg");\ncanvas->TextExtent(AnsiString());\nh = c.TextHeight(AnsiString("Wg"));', []),
    ("DrawText of an ANSI accessor's text or an AnsiString",
     "AnsiString s = Items()->Strings(i);\nc->DrawText(s, r, 0);\nc->DrawText(Caption(), r, 0);",
     ["TCanvas.DrawText(text)", "TCanvas.DrawText(text)"]),
    ("DrawText of a wide text is no finding",
     "WideString s = WideCaption();\nc->DrawText(s, r, 0);\nc->DrawText(WideCaption(), r, 0);\n"
     "c->DrawText(item->WideHint(), r, 0);", []),
]


def run_file_by_file():
    """In a component that shows a caller's text, a text call is allowed
    only by a line that names its file; elsewhere a folder does."""
    failures = 0
    cases = [
        ("a folder's line for a skinned file", "skin/form/SkinMenus.cpp", "DrawTextA skin/*  # why", False),
        ("the file's own line", "skin/form/SkinMenus.cpp", "DrawTextA skin/form/SkinMenus.cpp  # why", True),
        ("a folder's line for a framework file", "framework/ui/Forms.cpp", "DrawTextA framework/*  # why", True),
        ("a folder's line for a call without text", "skin/form/SkinMenus.cpp", "GetWindowLongA skin/*  # why", True),
    ]
    with tempfile.TemporaryDirectory() as folder:
        allowed = os.path.join(folder, "allowed.txt")
        for title, rel, line, passes in cases:
            with open(allowed, "w") as f:
                f.write(line + "\n")
            function = line.split()[0]
            refused, unused, by_folder = check.check([(rel, 1, function)], check.read_allowed(allowed))
            if (not refused and not unused and not by_folder) != passes:
                failures += 1
                print(f"FAIL {title}: refused {refused}, unused {unused}, by folder {by_folder}")
    return failures


def run_planted():
    """The check's own command over a tree with one planted call, with the
    real Windows headers when the cross compiler's are given."""
    failures = 0
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_narrow_calls.py")
    with tempfile.TemporaryDirectory() as root:
        include = os.path.join(root, "include")
        os.makedirs(include)
        with open(os.path.join(include, "fake.h"), "w") as f:
            f.write(HEADER)
        os.makedirs(os.path.join(root, "app"))
        planted = os.path.join(root, "app", "Planted.cpp")
        for body, want_fail in [
            ("bool IsFolder(const AnsiString& n) {\n"
             "  return GetFileAttributesA(n.c_str()) != INVALID_FILE_ATTRIBUTES;\n}\n", True),
            ("bool IsFolder(const AnsiString& n) {\n"
             "  return GetFileAttributesW(WidePathOf(n).c_str()) != INVALID_FILE_ATTRIBUTES;\n}\n", False),
        ]:
            with open(planted, "w") as f:
                f.write(body)
            r = subprocess.run([sys.executable, script, root, include, "--allowed", os.devnull],
                               capture_output=True, text=True)
            failed = r.returncode != 0
            named = "app/Planted.cpp:2: GetFileAttributesA" in r.stdout
            if failed != want_fail or named != want_fail:
                failures += 1
                print(f"FAIL planted ({'narrow' if want_fail else 'wide'}): exit {r.returncode}, output:\n{r.stdout}")
    return failures


def main():
    failures = run_cases() + run_control_cases() + run_window_cases() + \
        run_finder_cases(SKINNED_CONTROL_CASES, check.skinned_ansi_controls) + \
        run_finder_cases(CANVAS_CASES, check.canvas_text_calls) + run_file_by_file() + run_planted()
    total = len(CASES) + len(CONTROL_CASES) + len(WINDOW_CASES) + len(FETCH_CASES) + len(SKINNED_CONTROL_CASES) + \
        len(CANVAS_CASES) + 4 + 2
    print(f"{total - failures} of {total} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

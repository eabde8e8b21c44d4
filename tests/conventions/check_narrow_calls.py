#!/usr/bin/env python3
"""Fails on a narrow Win32 call or a wide-to-code-page conversion in the
program's code that the allow-list beside this script does not name.

A file or folder name, or a text the user typed, loses every character the
ANSI code page lacks on its way through a narrow call ("Łódź" becomes
"Lódz", another folder, or "?", none). So the program calls the wide
functions wherever a name or user text passes, and every narrow call and
every conversion from wide text to the code page that stays is named in
narrow_calls_allowed.txt with the reason it carries no such text.

What counts:
- a Win32 function of an A/W pair called by its narrow name (`FooA(`),
  or by the name the headers turn into the narrow one without UNICODE
  (`Foo(`, `::Foo(`) where the program has no function of that name;
- a function the headers have only in a narrow form that takes a path
  (NARROW_ONLY below);
- the conversions of wide or UTF-8 text to the ANSI or OEM code page
  (WideToAnsi, Utf8ToAnsi, WideToAnsiString, and WideToCodePage and
  WideCharToMultiByte to CP_ACP, CP_OEMCP or CP_THREAD_ACP);
- the ANSI controls the program's windows create (the framework's, and the
  skinned list and combo boxes filled through their narrowed Items()), and, in the components that show a caller's text (skin/,
  skinned_toolbar/, toolbar/), the canvas's ANSI text calls with a text
  that is not a literal. There a text call is allowed only by a line that
  names its file: a reason given for a whole folder is not one read for
  each file.

Usage: check_narrow_calls.py <source root> <Windows include folder> [--list] [--allowed FILE]
       --list prints every call found with its file and line; --allowed
       reads another allow-list (the check's own cases).
"""
import bisect
import fnmatch
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_files import cpp_sources  # noqa: E402

FOLDERS = ["app", "browser", "export", "framework", "imaging", "listview", "memtable", "skin",
           "skinned_toolbar", "support", "toolbar", "unicode", "zip"]
# Narrow-only functions of the C runtime and of Windows that take a path.
NARROW_ONLY = {"fopen", "freopen", "_open", "_sopen", "_stat", "_stat64", "_access", "_chdir", "_mkdir",
               "_rmdir", "_unlink", "_findfirst", "_findfirst64", "_fullpath", "_getcwd", "_tempnam",
               "tmpnam", "getenv", "_popen", "_spawnl", "_spawnv", "_execl", "_execv", "system",
               "OpenFile", "_lopen", "_lcreat", "WinExec", "LoadModule"}
# Conversions to the ANSI code page, and where their code page argument
# stands (None: always to the code page unless another one is given last).
CONVERSIONS = {"WideToAnsi": 1, "Utf8ToAnsi": None, "WideToAnsiString": None, "WideToCodePage": 1,
               "WideCharToMultiByte": 0}
CODE_PAGES = {"CP_ACP", "CP_OEMCP", "CP_THREAD_ACP", "0"}
# Window messages that carry a text: sent to a window through the narrow
# function (or named by their narrow form), the text is in the code page.
# Other messages carry no text, and sending them narrow loses nothing.
TEXT_MESSAGES = {"WM_SETTEXT", "WM_GETTEXT", "LB_ADDSTRING", "LB_INSERTSTRING", "LB_GETTEXT", "LB_FINDSTRING",
                 "LB_FINDSTRINGEXACT", "LB_SELECTSTRING", "LB_DIR", "CB_ADDSTRING", "CB_INSERTSTRING",
                 "CB_GETLBTEXT", "CB_FINDSTRING", "CB_FINDSTRINGEXACT", "CB_SELECTSTRING", "CB_DIR",
                 "EM_REPLACESEL", "EM_GETLINE", "WM_SETTINGCHANGE"}
MESSAGE_SENDERS = {"SendMessageA", "PostMessageA", "SendNotifyMessageA", "SendMessageTimeoutA", "DefWindowProcA",
                   "CallWindowProcA", "SendDlgItemMessageA"}


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|(?:\bu8|\bL|\bu|\bU)?R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                    r"(?<![\w'])'(?:\\.|[^'\\\n])*'", re.S)


def strip_comments_and_strings(text):
    # Keeps line breaks so that positions still give line numbers; a string
    # keeps its quotes.
    def blank(m):
        s = m.group(0)
        if s.startswith("/"):
            return re.sub(r"[^\n]", " ", s)
        return s[0] + re.sub(r"[^\n]", " ", s[1:-1]) + s[-1]
    return TOKENS.sub(blank, text)


def windows_names(include_dir):
    """The names the headers turn into a narrow function or a wide one as
    UNICODE is off or on (an A/W pair)."""
    names = set()
    aw_macro = re.compile(r"#[ \t]*define[ \t]+(\w+)[ \t]+(?:__MINGW_NAME_U?AW\(\1\)|\1[AW]\b)")
    for dirpath, _, files in os.walk(include_dir, followlinks=True):
        for name in files:
            if name.endswith(".h"):
                with open(os.path.join(dirpath, name), encoding="latin-1") as f:
                    names.update(aw_macro.findall(f.read()))
    return names


def own_functions(root):
    """Names the program declares as functions or methods of its own: an
    unqualified call of such a name is the program's, not Windows'."""
    names = set()
    decl = re.compile(r"[\w>*&]\s+[*&]?(\w+)\s*\(")
    keywords = {"return", "new", "throw", "else", "case", "delete", "co_return"}
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith(".h"):
                    with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                        code = strip_comments_and_strings(f.read())
                    names.update(m.group(1) for m in decl.finditer(code)
                                 if not re.search(r"\b(?:%s)\s+[*&]?\w+\s*\($" % "|".join(keywords),
                                                  code[max(0, m.start() - 12):m.end()]))
    return names


def call_args(code, open_paren):
    """The arguments of the call whose "(" stands at open_paren, split at
    the commas of its own level."""
    args, depth, start = [], 0, open_paren + 1
    for i in range(open_paren, len(code)):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(code[start:i].strip())
                return args
        elif c == "," and depth == 1:
            args.append(code[start:i].strip())
            start = i + 1
    return args


def to_code_page(name, args):
    at = CONVERSIONS[name]
    if at is None:
        return True
    if at < len(args):
        return args[at] in CODE_PAGES
    return name == "WideToAnsi"  # its code page defaults to CP_ACP


CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")


def narrow_calls(code, macros, own):
    """(function, position) of every narrow call and conversion in the code."""
    for m in CALL.finditer(code):
        name, start = m.group(1), m.start(1)
        if name not in macros and not name.endswith("A") and name not in NARROW_ONLY and name not in CONVERSIONS:
            continue
        before = code[max(0, start - 40):start]
        if re.search(r"(\.|->|\w\s*::)\s*$", before):
            continue  # a member, or a function of a class or namespace
        scope = re.search(r"::\s*$", before)
        if name.endswith("A") and name[:-1] in macros:
            if name in MESSAGE_SENDERS:
                args = call_args(code, m.end() - 1)
                message = args[2 if name == "CallWindowProcA" else 1] if len(args) > 2 else ""
                if message in TEXT_MESSAGES or message in macros or \
                   (message.endswith("A") and message[:-1] in macros):
                    yield name + "(text)", start
                else:
                    yield name, start
            else:
                yield name, start
        elif name in macros and (scope or name not in own) and not re.search(r"#\s*(define|undef)\s+$", before):
            yield name + "A", start
        elif name in NARROW_ONLY and not re.search(r"[\w>*&]\s+$", before):
            yield name, start
        elif name in CONVERSIONS:
            if not re.search(r"(AnsiString|std::string|int)\s+$", before) and \
               to_code_page(name, call_args(code, m.end() - 1)):
                yield name, start


# The framework's ANSI controls as the program's windows create them: a
# list box the program does not draw itself, or a memo, edit or combo box
# that is not a wide one, shows a name outside the code page as its
# "<U+hex>" stand-ins (the missing files' list did). Found as
# "TListBox(ansi)" and so on, in the program's own windows (app/). A plain
# list view answers its rows' text requests in the code page as well; the
# program's lists of names are path-text list views.
ANSI_CONTROL = re.compile(r"\b(?:new\s+|Make<)(TListBox|TComboBox|TMemo|TSxMemo|TkwdMemo|TEdit|TListView)\b")
OWNER_DRAWN = re.compile(r"SetStyle\(\s*lb(?:Virtual)?OwnerDraw")


def ansi_controls(code):
    """(name, offset) of each ANSI control created: a list box is one
    unless one of the next few statements sets an owner-drawn style."""
    for m in ANSI_CONTROL.finditer(code):
        kind = m.group(1)
        if kind == "TListBox" and OWNER_DRAWN.search(code, m.end(), m.end() + 400):
            continue
        yield f"{kind}(ansi)", m.start()


# A path text names a letter the code page lacks as "<U+hex>": a window's
# text built from one and widened by AnsiToWide, or handed to a control's
# text as an AnsiString (widened the same way), shows those stand-ins
# ("<U+0141>ód<U+017A>" for "Łódź"); WidePathOf gives the letters. Found as
# "SetCaption(path)", "AnsiToWide(path)" and so on, by the names of the
# values the text is built from. And a narrow function fetched by its name
# (GetProcAddress, or a helper that does it) is a narrow call as well:
# found by the name, as if called.
WINDOW_TEXTS = {"SetCaption": 0, "SetText": 0, "SetHint": 0, "SetTitle": 0, "SetWindowTextW": 1,
                "MessageBoxW": 1, "ChoiceBoxW": 1}
PATH_WORD = re.compile(r"(?i)path(?!TextOf)|folder|director|^dir$|file|drive|link(?!ed)")
DECLARATION = re.compile(r"^(?:const\s+)?[\w:<>]+(?:\s+|\s*[&*]\s*)\w+$")


def path_words(text):
    return [w for w in re.findall(r"[A-Za-z_]\w*", text) if PATH_WORD.search(w)]


def window_path_texts(code):
    """(name, offset) of each window text built from a path text that
    reaches the window through the code page."""
    for m in re.finditer(r"\b(%s)\s*\(" % "|".join(WINDOW_TEXTS), code):
        name = m.group(1)
        args = call_args(code, m.end() - 1)
        at = WINDOW_TEXTS[name]
        for text in args[at:at + 2] if name in ("MessageBoxW", "ChoiceBoxW") else args[at:at + 1]:
            if DECLARATION.match(text):
                continue  # a declaration's parameter
            widened = [w for w in re.finditer(r"\bAnsiToWide\s*\(", text)
                       if path_words(call_args(text, w.end() - 1)[0])]
            if widened:
                yield "AnsiToWide(path)", m.start()
            elif not text.startswith('L"') and "WidePathOf" not in text and "Wide" not in text and \
                    not name.endswith("W") and path_words(text):
                yield f"{name}(path)", m.start()


def fetched_narrow_functions(source, code, macros):
    """(name, offset) of each narrow function of an A/W pair named by a
    string that is an argument of a call (GetProcAddress(module, "FooA"))."""
    for m in re.finditer(r'[(,]\s*"', code):
        start = m.end() - 1
        end = code.find('"', start + 1)
        name = source[start + 1:end]
        if end > start and re.fullmatch(r"\w+A", name) and name[:-1] in macros:
            yield name, start


# The skinned list and combo boxes as the program's windows create them:
# they keep their rows wide, but Items() is the rows' view in the code page,
# and a row added there has lost what the code page lacks. One counts
# unless the next few statements fill its WideItems(). Found as
# "TskSkinComboBox(ansi)" and so on, like the framework's. (The skinned
# edits are wide windows, as the wide edits are: no finding.)
SKINNED_ANSI_CONTROL = re.compile(r"\b(?:new\s+|Make<)(TskSkinListBox|TskSkinComboBox)\b")
WIDE_ROWS = re.compile(r"->\s*WideItems\s*\(\s*\)")


def skinned_ansi_controls(code):
    """(name, offset) of each skinned list or combo box created whose rows
    are not filled wide."""
    for m in SKINNED_ANSI_CONTROL.finditer(code):
        if WIDE_ROWS.search(code, m.end(), m.end() + 600):
            continue
        yield f"{m.group(1)}(ansi)", m.start()


# The components that draw a caller's text (captions, hints, items, rows):
# the canvas's ANSI text calls there pass the text through the code page.
CANVAS_TEXT_FOLDERS = ("skin/", "skinned_toolbar/", "toolbar/")
# Where the text stands among the arguments of the canvas's ANSI calls.
CANVAS_TEXT_CALLS = {"TextOut": -1, "TextRect": -1, "TextWidth": 0, "TextHeight": 0, "TextExtent": 0}
CANVAS_CALL = re.compile(r"(?:->|\.)\s*(TextOut|TextRect|TextWidth|TextHeight|TextExtent|DrawText)\s*\(")
# The narrowed accessors of the text model: a caller's text in the code page.
ANSI_ACCESSOR = re.compile(r"(?<![\w])(?:Caption|Text|Hint|Strings|Get)\s*\(|->\s*(?:Caption|Hint|TextValue)\b")


def ansi_declared(code, name, before):
    """Whether the last declaration of name before the offset is an AnsiString."""
    found = None
    for m in re.finditer(r"\b(AnsiString|WideString|auto)\b[\s&*]*(?:const\s+)?" + re.escape(name) + r"\b",
                         code[:before]):
        found = m.group(1)
    return found == "AnsiString"


def canvas_text_calls(code):
    """(name, offset) of each canvas ANSI text call with a text that is not
    a literal: "TCanvas.TextOut(text)" and so on. DrawText has a wide form
    too: it counts when its text is an ANSI accessor's or an AnsiString."""
    for m in CANVAS_CALL.finditer(code):
        name = m.group(1)
        args = call_args(code, m.end() - 1)
        if not args:
            continue
        text = args[0] if name == "DrawText" else args[CANVAS_TEXT_CALLS[name]]
        if not text or re.fullmatch(r'(?:AnsiString\s*\(\s*)?(?:"[^"]*")?\s*\)?', text):
            continue  # a literal or an empty text: nothing of a caller's
        if name == "DrawText":
            ident = re.fullmatch(r"[A-Za-z_]\w*", text)
            if not (ANSI_ACCESSOR.search(text) and "Wide" not in text) and \
               not (ident and ansi_declared(code, text, m.start())):
                continue
        yield f"TCanvas.{name}(text)", m.start()


def read_allowed(path):
    """Lines "FUNCTION[,FUNCTION...] PATH-PATTERN[,PATTERN...]  # reason"."""
    rules = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text, _, reason = line.partition("#")
            text = text.strip()
            if not text:
                continue
            if not reason.strip():
                raise SystemExit(f"{path}:{number}: an exception without its reason")
            functions, patterns = text.split()
            rules.append((functions.split(","), patterns.split(","), number))
    return rules


def allowed_by(rules, function, rel):
    for functions, patterns, number in rules:
        if any(fnmatch.fnmatchcase(function, f) for f in functions) and \
           any(fnmatch.fnmatchcase(rel, p) for p in patterns):
            return number
    return None


def scan(root, include_dir):
    macros = windows_names(include_dir)
    own = own_functions(root)
    found = []
    for rel, source in cpp_sources(root, FOLDERS):
        code = strip_comments_and_strings(source)
        breaks = [m.start() for m in re.finditer("\n", code)]
        found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                     for function, start in narrow_calls(code, macros, own))
        if rel.startswith("app/"):
            found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                         for function, start in ansi_controls(code))
            found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                         for function, start in skinned_ansi_controls(code))
        if rel.startswith(CANVAS_TEXT_FOLDERS):
            found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                         for function, start in canvas_text_calls(code))
        found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                     for function, start in fetched_narrow_functions(source, code, macros))
        if rel.startswith(("app/", "support/")):
            found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                         for function, start in window_path_texts(code))
    return found


# Calls that draw, measure or hand on a text: in the components that show
# a caller's text, each file that keeps one is named in the allow-list by
# itself, so that its reason is one read for that file and true of it.
TEXT_DRAWING = {"DrawTextA", "ExtTextOutA", "TextOutA", "TabbedTextOutA", "GetTextExtentPoint32A", "SetWindowTextA",
                "GetWindowTextA", "GetWindowTextLengthA", "DrawTextExA", "PolyTextOutA"}
FILE_BY_FILE_FOLDERS = ("skin/", "skinned_toolbar/", "toolbar/")


def carries_text(function):
    return function in TEXT_DRAWING or function in CONVERSIONS or function.startswith("TCanvas.") or \
        function.endswith(("(text)", "(ansi)"))


def allowed_file_by_file(rules, function, rel):
    """The rule that names this very file (no wildcard) for the function."""
    for functions, patterns, number in rules:
        if any(fnmatch.fnmatchcase(function, f) for f in functions) and rel in patterns:
            return number
    return None


def check(found, rules):
    """The calls no rule allows, the rules that allow nothing, and the calls
    a rule allows only through a folder where it must name the file."""
    used = set()
    refused = []
    by_folder = []
    for rel, line, function in found:
        number = allowed_by(rules, function, rel)
        if number is not None and carries_text(function) and rel.startswith(FILE_BY_FILE_FOLDERS):
            exact = allowed_file_by_file(rules, function, rel)
            if exact is None:
                by_folder.append((rel, line, function, number))
                continue
            number = exact
        if number is None:
            refused.append((rel, line, function))
        else:
            used.add(number)
    unused = [number for _, _, number in rules if number not in used]
    return refused, unused, by_folder


def main():
    root, include_dir = sys.argv[1], sys.argv[2]
    found = scan(root, include_dir)
    if "--list" in sys.argv:
        for rel, line, function in found:
            print(f"{rel}:{line}: {function}")
        return 0
    allowed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "narrow_calls_allowed.txt")
    if "--allowed" in sys.argv:
        allowed = sys.argv[sys.argv.index("--allowed") + 1]
    refused, unused, by_folder = check(found, read_allowed(allowed))
    for rel, line, function, number in by_folder:
        print(f"{rel}:{line}: {function}: allowed only through the folder of narrow_calls_allowed.txt:{number}; "
              f"a component that shows a caller's text names each file with the reason true of it")
    for rel, line, function in refused:
        if function.endswith("(path)"):
            print(f"{rel}:{line}: {function}: a window's text built from a path text through the code page; give "
                  f"it WidePathOf(...) (a letter the code page lacks shows as \"<U+hex>\"), or name it in "
                  f"tests/conventions/narrow_calls_allowed.txt with the reason it names no file")
            continue
        if function.startswith("TCanvas."):
            print(f"{rel}:{line}: {function}: the canvas's ANSI text call with a text that may be a caller's "
                  f"(a caption, hint, item or row loses what the code page lacks); draw it wide (DrawWideText, "
                  f"WideTextWidth), or name it in tests/conventions/narrow_calls_allowed.txt with the reason it "
                  f"carries no caller's text")
            continue
        if function.endswith("(ansi)"):
            print(f"{rel}:{line}: {function}: an ANSI control in a window of the program; use a wide one or draw "
                  f"the list's rows wide (a name shows what the code page lacks as \"<U+hex>\"), or name it in "
                  f"tests/conventions/narrow_calls_allowed.txt with the reason it shows no name")
            continue
        print(f"{rel}:{line}: {function}: a narrow call or a conversion to the code page; call the wide "
              f"function (a name or a user's text loses what the code page lacks), or name it in "
              f"tests/conventions/narrow_calls_allowed.txt with the reason it carries neither")
    for number in unused:
        print(f"note: narrow_calls_allowed.txt:{number} allows nothing any more; remove it")
    return 1 if refused or unused or by_folder else 0


if __name__ == "__main__":
    sys.exit(main())

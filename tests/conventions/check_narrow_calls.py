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
  WideCharToMultiByte to CP_ACP, CP_OEMCP or CP_THREAD_ACP).

Usage: check_narrow_calls.py <source root> <Windows include folder> [--list] [--allowed FILE]
       --list prints every call found with its file and line; --allowed
       reads another allow-list (the check's own cases).
"""
import bisect
import fnmatch
import os
import re
import sys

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
# "TListBox(ansi)" and so on, in the program's own windows (app/).
ANSI_CONTROL = re.compile(r"\b(?:new\s+|Make<)(TListBox|TComboBox|TMemo|TSxMemo|TkwdMemo|TEdit)\b")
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
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as src:
                    source = src.read()
                code = strip_comments_and_strings(source)
                breaks = [m.start() for m in re.finditer("\n", code)]
                found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                             for function, start in narrow_calls(code, macros, own))
                if rel.startswith("app/"):
                    found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                                 for function, start in ansi_controls(code))
                found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                             for function, start in fetched_narrow_functions(source, code, macros))
                if rel.startswith(("app/", "support/")):
                    found.extend((rel, bisect.bisect_left(breaks, start) + 1, function)
                                 for function, start in window_path_texts(code))
    return found


def check(found, rules):
    """The calls no rule allows, and the rules that allow nothing."""
    used = set()
    refused = []
    for rel, line, function in found:
        number = allowed_by(rules, function, rel)
        if number is None:
            refused.append((rel, line, function))
        else:
            used.add(number)
    unused = [number for _, _, number in rules if number not in used]
    return refused, unused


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
    refused, unused = check(found, read_allowed(allowed))
    for rel, line, function in refused:
        if function.endswith("(path)"):
            print(f"{rel}:{line}: {function}: a window's text built from a path text through the code page; give "
                  f"it WidePathOf(...) (a letter the code page lacks shows as \"<U+hex>\"), or name it in "
                  f"tests/conventions/narrow_calls_allowed.txt with the reason it names no file")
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
    return 1 if refused or unused else 0


if __name__ == "__main__":
    sys.exit(main())

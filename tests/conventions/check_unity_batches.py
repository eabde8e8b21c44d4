#!/usr/bin/env python3
"""Checks that the build's unity batches are safe to compile as one unit.

The libraries and the test programs are compiled in batches: the build
writes one unit per batch (<build>/<folder>/batches/) that includes several
files one after the other. What a file keeps to
itself then reaches the files after it, and nothing fails to compile where a
call quietly finds another file's helper. For every batch this fails on

- a function or variable with internal linkage (in an anonymous namespace,
  or static at namespace scope), or a type defined at namespace scope, in
  one file whose name another file of the batch defines or names
  unqualified: a helper of the same name with other parameters becomes an
  overload, and a call can pick the other file's helper; a type or variable
  hides the one the other file meant (an alias clashes only with another
  definition of its name);
- a `using namespace` at namespace scope that not every file of the batch
  has: the later files would look names up in that namespace too;
- a #define that the file does not #undef, and a #pragma other than
  `once` and the diagnostic push/pop pairs.

The way out is a unique name (or one shared helper), or the file taken
out of the batches in its folder's CMakeLists.txt: a library's with
kelnor_library's ALONE, a test program's with the source property
SKIP_UNITY_BUILD_INCLUSION.

Usage: check_unity_batches.py <build folder> [--expect-batches]
With --expect-batches it fails when the build holds no batch at all.
"""
import bisect
import glob
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
IDENT = r"[A-Za-z_]\w*"
TYPE_HEAD = re.compile(r"(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?(" + IDENT + r")")
ALIAS = re.compile(r"using\s+(" + IDENT + r")\s*=")
TYPEDEF = re.compile(r"typedef\b.*?(" + IDENT + r")\s*(?:\[[^\]]*\])?\s*$", re.S)
USING_NAMESPACE = re.compile(r"using\s+namespace\s+([\w:]+)")
MACRO_USES = re.compile(r"(?:\s*[A-Z][A-Z0-9_]*\s*\((?:[^()]|\([^()]*\))*\)(?=\s*(?:namespace\b|[A-Za-z_])))+")


TOKENS = re.compile(r"//[^\n]*|/\*.*?\*/|\bR\"([^(\s]*)\(.*?\)\1\"|\"(?:\\.|[^\"\\\n])*\"|"
                    r"(?<!\w)'(?:\\.|[^'\\\n])*'", re.S)


def strip_comments_and_strings(text):
    # Comments become blanks and literals empty quotes; line breaks stay, so
    # that positions still give line numbers.
    def blank(m):
        t = m.group(0)
        if t.startswith(("//", "/*")):
            return re.sub(r"[^\n]", " ", t)
        return t[0] + re.sub(r"[^\n]", " ", t[1:-1]) + t[-1]
    return TOKENS.sub(blank, text)


def split_directives(code):
    """Returns (code without preprocessor lines, [(line, directive text)])."""
    lines = code.split("\n")
    directives = []
    i = 0
    while i < len(lines):
        if lines[i].lstrip().startswith("#"):
            start = i
            text = lines[i]
            lines[i] = ""
            while text.endswith("\\") and i + 1 < len(lines):
                i += 1
                text = text[:-1] + lines[i]
                lines[i] = ""
            directives.append((start + 1, text.strip()))
        i += 1
    return "\n".join(lines), directives


def drop_template_heads(chunk):
    chunk = chunk.strip()
    while True:
        chunk = re.sub(r"^\[\[.*?\]\]\s*", "", chunk, flags=re.S)
        m = re.match(r"template\s*<", chunk)
        if not m:
            return chunk
        depth, i = 1, m.end()
        while i < len(chunk) and depth:
            depth += {"<": 1, ">": -1}.get(chunk[i], 0)
            i += 1
        chunk = chunk[i:].strip()


def top_level_parts(text):
    """`text` split at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>" and depth:
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def function_name(chunk):
    """The name a function head at namespace scope declares, or None."""
    paren, depth = -1, 0
    for i, c in enumerate(chunk):
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif c == "(" and depth == 0:
            paren = i
            break
    if paren < 0 or "=" in chunk[:paren] or re.search(r"\boperator\b", chunk[:paren]):
        return None
    m = re.search(r"(::\s*)?(" + IDENT + r")\s*$", chunk[:paren])
    if not m or m.group(1):
        return None  # a member defined out of its class, or no name
    name = m.group(2)
    head = chunk[:m.start(2)].strip()
    if not head or re.fullmatch(r"[A-Z0-9_]+", name) or name in ("decltype", "sizeof", "alignas", "static_assert"):
        return None  # a macro's use (TEST_F(...)), or a constructor-like call
    return name


class Source:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        code, self.directives = split_directives(strip_comments_and_strings(raw))
        self.code = code
        # What the file defines at namespace scope that another file of its
        # batch could see: name -> (line, kind, what an alias names). Kinds:
        # "helper" and "variable" (internal ones), "type" (every one).
        self.names = {}
        self.using_namespaces = {}  # namespace -> line
        self._walk()

    def line_of(self, pos):
        if not hasattr(self, "_line_starts"):
            self._line_starts = [i for i, c in enumerate(self.code) if c == "\n"]
        return bisect.bisect_left(self._line_starts, pos) + 1

    def _walk(self):
        code = self.code
        stack = []  # "anon", "ns" or "other"
        start = 0
        for i, c in enumerate(code):
            if c not in "{};":
                continue
            # A macro's use that needs no semicolon (KELNOR_IMPLEMENT(...))
            # is not part of what follows it: without this an anonymous
            # namespace after one was taken for some other block.
            lead = MACRO_USES.match(code, start, i)
            if lead:
                start = lead.end()
            chunk = code[start:i]
            at_namespace_scope = all(kind != "other" for kind in stack)
            if c == "{":
                kind = "other"
                if at_namespace_scope:
                    if re.fullmatch(r"\s*(?:inline\s+)?namespace\s*", chunk):
                        kind = "anon"
                    elif re.fullmatch(r"\s*(?:inline\s+)?namespace\s+[\w:]+\s*", chunk) or \
                            re.fullmatch(r'\s*extern\s*"[^"]*"\s*', chunk):
                        kind = "ns"
                    else:
                        self._declaration(chunk, start, "anon" in stack, True)
                stack.append(kind)
            elif c == "}":
                if stack:
                    stack.pop()
            elif at_namespace_scope:
                self._declaration(chunk, start, "anon" in stack, False)
            start = i + 1

    def _declaration(self, chunk, pos, in_anonymous, opens_block):
        text = drop_template_heads(chunk)
        line = self.line_of(pos + len(chunk) - len(chunk.lstrip()))
        m = USING_NAMESPACE.match(text)
        if m:
            self.using_namespaces.setdefault(m.group(1).lstrip(":"), line)
            return
        m = ALIAS.match(text)
        if m:
            # The same alias in two files names the same type: allowed.
            self.names.setdefault(m.group(1), (line, "type", " ".join(text[m.end():].split())))
            return
        m = TYPE_HEAD.match(text)
        if m and "(" not in text[:m.end()]:
            if opens_block:  # a definition, not a forward declaration
                self.names.setdefault(m.group(1), (line, "type", None))
            return
        m = TYPEDEF.match(text)
        if m and text.startswith("typedef"):
            self.names.setdefault(m.group(1), (line, "type", None))
            return
        static = re.match(r"static\b", text) is not None
        if not (in_anonymous or static) or re.match(r"(?:using|typedef|friend)\b", text):
            return
        name = function_name(text)
        if name:
            self.names.setdefault(name, (line, "helper", None))
            return
        # An operator is found by its operands' types, not by its name: two
        # files' operators of one signature in a unit are an error the
        # compiler reports.
        if re.search(r"\boperator\b", text):
            return
        # Variables, one or more declarators: "T a = 1, b[2] = {...}".
        for n, part in enumerate(top_level_parts(text)):
            m = re.match(r"(.*?)(" + IDENT + r")\s*(?:\[[^\]]*\]\s*)*(?:=.*)?$", part, re.S)
            if m and m.group(1).rstrip().endswith("::"):
                continue  # a static member's definition
            if m and "(" not in m.group(1) and (n > 0 or re.search(r"\w[\w:>*&\s]*\s[*&]?\s*$", m.group(1) + " ")):
                self.names.setdefault(m.group(2), (line, "variable", None))

    def unqualified_uses(self, name):
        """Lines where `name` is used or defined other than after '.', '->' or '::'."""
        lines = []
        for m in re.finditer(r"\b" + re.escape(name) + r"\b", self.code):
            before = self.code[max(0, m.start() - 400):m.start()].rstrip()
            if before.endswith((".", "->", "::")):
                continue
            lines.append(self.line_of(m.start()))
        return lines


def directive_problems(src, last_in_batch):
    problems = []
    defined = {}
    for line, text in src.directives:
        m = re.match(r"#\s*define\s+(" + IDENT + ")", text)
        if m:
            defined[m.group(1)] = line
        m = re.match(r"#\s*undef\s+(" + IDENT + ")", text)
        if m:
            defined.pop(m.group(1), None)
        if re.match(r"#\s*pragma\b", text) and not re.match(
                r"#\s*pragma\s+(once\b|GCC\s+diagnostic\s+(push|pop)\b)", text):
            if not last_in_batch:
                problems.append(f"{src.path}:{line}: '{text}' holds on in the files after it")
    pushes = sum(1 for _, t in src.directives if re.match(r"#\s*pragma\s+GCC\s+diagnostic\s+push\b", t))
    pops = sum(1 for _, t in src.directives if re.match(r"#\s*pragma\s+GCC\s+diagnostic\s+pop\b", t))
    if pushes != pops and not last_in_batch:
        problems.append(f"{src.path}: diagnostic pragmas pushed {pushes} times and popped {pops} times")
    if not last_in_batch:
        for name, line in sorted(defined.items(), key=lambda item: item[1]):
            problems.append(f"{src.path}:{line}: macro {name} is not #undef'd and reaches the files after it")
    return problems


def batch_problems(files, sources):
    """The problems of one batch; `files` in the order the unit includes them."""
    problems = []
    for index, path in enumerate(files):
        problems += directive_problems(sources[path], index == len(files) - 1)
    # Whichever file comes first, a name one file defines and another file
    # defines or names unqualified may reach the other file's code: a helper
    # of the same name joins the overload set of its calls, a type or
    # variable hides or clashes with the one meant.
    reported = set()
    for path in files:
        for name, (line, kind, alias_of) in sorted(sources[path].names.items()):
            for other in files:
                if other == path or (name, other, path) in reported:
                    continue
                theirs = sources[other].names.get(name)
                if alias_of is not None and (theirs is None or theirs[2] == alias_of):
                    # An alias clashes only with another meaning of its name
                    # defined beside it; where the other file names a header's
                    # alias, a different type would not compile unnoticed.
                    continue
                uses = sources[other].unqualified_uses(name)
                if uses:
                    reported.add((name, path, other))
                    shown = f"{name}()" if kind == "helper" else name
                    problems.append(f"{path}:{line}: {kind} {shown} is also named in {other}:{uses[0]}: "
                                    f"in one unit the one could reach the other's code")
    # A using-directive reaches only the files after it.
    for index, path in enumerate(files):
        for ns, line in sorted(sources[path].using_namespaces.items()):
            for later in files[index + 1:]:
                if ns not in sources[later].using_namespaces:
                    problems.append(f"{path}:{line}: 'using namespace {ns}' reaches {later}, which does not use it")
                    break
    return problems


def batches(build):
    """The batches the build compiles: (unit, [files in the unit's order])."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    found = []
    # Only the libraries' and test programs' folders (one or two levels
    # deep): the build folder holds Wine prefixes too.
    units = set()
    for depth in ("*", os.path.join("*", "*")):
        units.update(glob.glob(os.path.join(build, depth, "batches", "*.cpp")))
    for unit in sorted(units):
        with open(unit, encoding="utf-8", errors="replace") as f:
            files = [os.path.join(root, p) for p in INCLUDE.findall(f.read())]
        if files:
            found.append((unit, files))
    return found


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__)
        return 2
    found = batches(args[0])
    if not found and "--expect-batches" in sys.argv:
        print(f"no unity batches under {args[0]}: nothing is built in batches")
        return 1
    sources = {}
    failed = False
    for unit, files in found:
        for path in files:
            if path not in sources:
                sources[path] = Source(path)
        problems = batch_problems(files, sources)
        if problems:
            failed = True
            print(f"{os.path.relpath(unit, args[0])}:")
            for p in problems:
                print("  " + p)
    print(f"{len(found)} batches, {sum(len(f) for _, f in found)} files checked")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Cases for check_unity_batches.py: each a small batch of files and the
problems the check must find in it (none for a batch that is safe)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_unity_batches as check  # noqa: E402

CASES = [
    ("same helper, other parameters", [
        "namespace {\nint Size(const char* s) { return 1; }\n}\n",
        "namespace {\nint Size(int n) { return n; }\n}\n",
    ], ["helper Size()"]),
    ("a file calls a header's function that another file's helper shadows", [
        "namespace {\ntemplate <typename Done>\nbool PumpUntil(Done done) { return done(); }\n}  // namespace\n",
        "#include \"tests/common/RealInput.h\"\nTEST(A, B) { EXPECT_TRUE(PumpUntil([] { return true; })); }\n",
    ], ["helper PumpUntil()"]),
    ("static helper at namespace scope", [
        "namespace kelnor {\nstatic void Fill(int* p) {}\n}\n",
        "void Run() { kelnor::Other(); Fill(nullptr); }\n",
    ], ["helper Fill()"]),
    ("members and qualified calls of the same name are not the helper's", [
        "namespace {\nvoid Press(int x) {}\n}\n",
        "void Run(T* b, T& c) { b->Press(); c.Press(); kelnor::Press(1); }\n",
    ], []),
    ("names in comments, strings and raw strings do not count", [
        "namespace {\nvoid Move(int x) {}\n}\n",
        "// Move the mouse { here\nconst char* s = \"Move(\";\nconst char* r = R\"x(Move( } \")x\";\n"
        "void F() { int y = 1'000; }\n",
    ], []),
    ("a helper's name inside another helper's template argument is no function", [
        "namespace {\nstd::function<void()> g_inside;\n}\n",
        "void f() { g_inside = nullptr; }\n",
    ], []),
    ("the same type twice", [
        "namespace {\nclass TTracked : public TObject {\n};\n}\n",
        "namespace {\nstruct TTracked {\n  int n;\n};\n}\n",
    ], ["type TTracked"]),
    ("the same alias twice names one type; another alias of that name clashes", [
        "namespace {\nusing Clock = std::chrono::steady_clock;\nusing SB = TskSkinScrollBar;\n}\n",
        "namespace {\nusing Clock = std::chrono::steady_clock;\nusing SB = TskSkinSpeedButton;\n}\n",
    ], ["type SB"]),
    ("the same variable twice", [
        "namespace {\nconst std::vector<AnsiString> kFiles = {\"a\", \"b\"};\n}\n",
        "namespace {\nconst std::vector<AnsiString> kFiles = {\"c\"};\n}\n",
    ], ["variable kFiles"]),
    ("a later declarator of a variable list", [
        "namespace {\nconstexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;\n}\n",
        "namespace {\nconstexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);\n}\n",
    ], ["variable kWhite"]),
    ("an operator of a file is no variable, and other files' operators do not use it", [
        "namespace {\nbool operator==(const RECT& a, const RECT& b) { return a.left == b.left; }\n}\n",
        "void* operator new(size_t size) { return std::malloc(size); }\n",
    ], []),
    ("an anonymous namespace after a macro's use without a semicolon", [
        "namespace kelnor {\nKELNOR_IMPLEMENT(TFloating, TCustomForm)\n\nnamespace {\n"
        "bool Designing(const TComponent* c) { return c; }\n}\n}\n",
        "namespace kelnor {\nbool Designing(int n) { return n; }\n}\n",
    ], ["helper Designing()"]),
    ("a static member's definition is no variable of the file's", [
        "class TInLoop {\n  static int* bar;\n};\nint* TInLoop::bar = nullptr;\n",
        "void Run(TTBToolbar* bar) { bar->Show(); }\n",
    ], []),
    ("a file's type hides a header's template that another file calls", [
        "namespace {\nstruct Key {\n  std::string name;\n};\n}\n",
        "const TskKeyDesc keys[] = {Key<&R::A>(\"a\")};\n",
    ], ["type Key"]),
    ("a using-directive reaches a later file without it", [
        "using namespace kelnor;\nusing namespace kelnor::test;\n",
        "using namespace kelnor;\n",
    ], ["'using namespace kelnor::test'"]),
    ("a later file with more directives is fine", [
        "using namespace kelnor;\n",
        "using namespace kelnor;\nusing namespace kelnor::test;\n",
    ], []),
    ("a macro left defined reaches the next file; an undefined one does not", [
        "#define LEFT 1\n#define GONE 2\n#undef GONE\n#pragma pack(1)\n",
        "int x;\n",
    ], ["macro LEFT", "'#pragma pack(1)'"]),
    ("what the last file of a batch leaves defined reaches nothing", [
        "int x;\n",
        "#define LAST 1\n",
    ], []),
    ("TEST macros and out-of-class members are not helpers", [
        "namespace {\nclass F : public ::testing::Test {};\n}\nTEST_F(F, Runs) {}\nvoid TFoo::Paint() {}\n",
        "namespace {\nclass G : public ::testing::Test {};\n}\nTEST_F(G, Runs) {}\nvoid TBar::Paint() {}\n",
    ], []),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for index, (title, texts, expected) in enumerate(CASES):
            files = []
            for n, text in enumerate(texts):
                path = os.path.join(tmp, f"case{index}_{n}.cpp")
                with open(path, "w") as f:
                    f.write(text)
                files.append(path)
            problems = check.batch_problems(files, {p: check.Source(p) for p in files})
            missing = [e for e in expected if not any(e in p for p in problems)]
            extra = [p for p in problems if not any(e in p for e in expected)]
            if missing or extra:
                failed += 1
                print(f"FAIL: {title}")
                for e in missing:
                    print(f"  not found: {e}")
                for p in extra:
                    print(f"  unexpected: {p}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

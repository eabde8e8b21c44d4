#!/usr/bin/env python3
"""Texts of the text preview's full size (128 KB) as genealogists keep them,
in every script the fonts cover, and the pathological ones beside them: the
text preview's benchmark times each whole in the preview's edit control,
and its test holds which must show whole and which must be cut.

Each text is written in UTF-8 (those named so in the code page or in
UTF-16) as <name>.txt, of 128 KB at most but for the exports of many
persons, whose first 128 KB the preview reads; "corpus.txt" lists "<name>
<kind>", kind "real" or "pathological". Same seed, same texts.

    make_text_corpus.py <output folder>
"""
import os
import random
import shutil
import sys

LIMIT = 128 << 10
rnd = random.Random(135)

WORDS = {
    "nederlands": "Jan Pieter Hendrik de Vries Jansen Müller Zwolle geboren overleden zoon dochter van Bakker Visser "
                  "Smit Meijer Mulder Boer Dekker Brouwer Gerrit Aaltje Geertruida Willemijn Kampen Deventer één "
                  "café reünie Zoë akte getuige landbouwer weduwe".split(),
    "pools": "Łódź Zając Wójcik Kowalczyk Józef Stanisław Małgorzata Grzegorz Świętokrzyskie Wrocław Gdańsk "
             "urodzony zmarł córka syn Ścibor Bożena parafia akt chrztu rolnik świadek".split(),
    "russisch": "Иван Петрович Смирнов Мария Кузнецова Москва родился умер сын дочь Екатерина Фёдор Алексеевич "
                "Соколов Новгород метрическая книга церкви крестьянин свидетель".split(),
    "grieks": "Γεώργιος Παπαδόπουλος Μαρία Αθήνα Ιωάννης Νικολάου Ελένη Θεσσαλονίκη γεννήθηκε Ζωή Δημήτριος "
              "πατέρας μητέρα κόρη γιος".split(),
    "hebreeuws": "משה כהן שרה לוי ירושלים נולד אברהם יצחק רבקה תל אביב דוד בן בת נפטר".split(),
    "arabisch": "أحمد محمد علي فاطمة القاهرة عبد الرحمن ولد بن بنت مكة حسن توفي شاهد".split(),
    "perzisch": "پرویز گلشیری ژاله تهران چهارشنبه کوچک اصفهان مهدی فرزند پدر مادر".split(),
    "hindi": "राम प्रसाद शर्मा सीता देवी नई दिल्ली मोहन लाल जन्म पुत्र कृष्ण गंगा प्रमाण पत्र".split(),
    "tamil": "முருகன் சென்னை ராமசாமி கந்தசாமி மதுரை பிறப்பு தந்தை சான்றிதழ்".split(),
    "bengaals": "রবীন্দ্রনাথ ঠাকুর কলকাতা সুনীল গঙ্গোপাধ্যায় জন্ম পুত্র মা বাবা".split(),
    "georgisch": "გიორგი თბილისი ნინო ბერიძე დაიბადა მამა დედა შვილი".split(),
    "armeens": "Գրիգոր Երևան Աննա Պետրոսյան ծնվել հայր մայր որդի".split(),
    "ethiopisch": "አበበ ቢቂላ አዲስ አበባ ተወለደ አባት እናት ልጅ".split(),
    "koreaans": "김민준 이서연 박지훈 서울 부산 출생 아들 딸 최 아버지 어머니".split(),
    "vietnamees": "Nguyễn Thị Hương Trần Văn Đức Phạm Lê Hoàng Đặng Bùi Ngọc Ánh Huỳnh Phương Thủy Hà Nội sinh năm".split(),
}
# Scripts written without blanks between words.
THAI = "สมชาย ใจดี กรุงเทพมหานคร เกิด บุตร สมศรี บิดา มารดา ทะเบียน บ้าน".split()
LAO = "ສົມພອນ ວຽງຈັນ ເກີດ ລູກຊາຍ ພໍ່ ແມ່".split()
KHMER = "សុខ ភ្នំពេញ កើត កូនប្រុស ចន្ទ ឪពុក ម្តាយ".split()
MYANMAR = "မွေးစာရင်း ဦးမောင်မောင် ရန်ကုန် ဒေါ် အဖေ အမေ".split()
TIBETAN = "བཀྲ ཤིས ལྷ ས ཚེ རིང སྐྱེས ཕ མ བུ".split()
CHINESE = "张伟 王芳 李娜 刘洋 陈大文 北京 上海 出生 族谱 张氏家族 第十八代 一九零五年 山田 黄 赵".split()
JAPANESE = "山田太郎 鈴木 花子 佐藤 東京 大阪 生まれ 筆頭者 戸籍 さくら たなか カタカナ 渡辺".split()
MIXED = ["Jan", "Иван", "Γεώργιος", "משה", "أحمد", "राम", "முருகன்", "สมชาย", "张伟", "김민준", "1905"]


def fill(make_line, limit=LIMIT):
    """Lines from make_line while their UTF-8 stays within the limit."""
    out, size = [], 0
    while True:
        line = make_line() + "\r\n"
        n = len(line.encode("utf-8"))
        if size + n > limit:
            return "".join(out)
        out.append(line)
        size += n


def sentence(words, lo=6, hi=16, sep=" "):
    return sep.join(rnd.choice(words) for _ in range(rnd.randint(lo, hi)))


def run_between_blanks(words, lo, hi, joiner=""):
    """A run of words without a blank, of lo to hi characters."""
    target, run = rnd.randint(lo, hi), ""
    while len(run) < target:
        run += (joiner if run else "") + rnd.choice(words)
    return run


def export(persons, words):
    """A tab-separated export: 10 columns, a header and one row a person."""
    head = "ID\tAchternaam\tVoornamen\tGeslacht\tGeboortedatum\tGeboorteplaats\tOverlijdensdatum\tOverlijdensplaats\tVader\tMoeder"
    rows = [head]
    for i in range(persons):
        rows.append("\t".join([
            str(i + 1), rnd.choice(words), rnd.choice(words) + " " + rnd.choice(words), rnd.choice("MV"),
            f"{rnd.randint(1, 28)}-{rnd.randint(1, 12)}-{rnd.randint(1700, 1950)}", rnd.choice(words),
            f"{rnd.randint(1, 28)}-{rnd.randint(1, 12)}-{rnd.randint(1750, 2000)}", rnd.choice(words),
            str(rnd.randint(1, persons)), str(rnd.randint(1, persons))]))
    return "\r\n".join(rows) + "\r\n"


def texts():
    for name, words in WORDS.items():
        yield name, "real", fill(lambda: sentence(words))
    for name in ("hebreeuws", "arabisch"):
        yield "utf16:" + name, "real", fill(lambda: sentence(WORDS[name]), LIMIT // 2)
    # Vietnamese with its marks as combining characters, as some programs
    # write it.
    import unicodedata
    yield "vietnamees-losse-tekens", "real", fill(lambda: unicodedata.normalize("NFD", sentence(WORDS["vietnamees"])))
    yield "thai", "real", fill(lambda: run_between_blanks(THAI, 300, 700) + " " + run_between_blanks(THAI, 300, 700))
    yield "lao", "real", fill(lambda: run_between_blanks(LAO, 200, 500) + " " + run_between_blanks(LAO, 200, 500))
    yield "khmer-zwsp", "real", fill(lambda: run_between_blanks(KHMER, 300, 800, "\u200b"))
    yield "myanmar", "real", fill(lambda: run_between_blanks(MYANMAR, 100, 300) + " " + run_between_blanks(MYANMAR, 100, 300))
    yield "tibetaans-tsheg", "real", fill(lambda: run_between_blanks(TIBETAN, 300, 800, "\u0f0b") + "\u0f0d")
    yield "chinees", "real", fill(lambda: run_between_blanks(CHINESE, 40, 120) + "\u3002")
    yield "japans", "real", fill(lambda: run_between_blanks(JAPANESE, 40, 120) + "\u3002")
    yield "gemengd", "real", fill(lambda: sentence(MIXED, 8, 20))
    for persons in (1000, 2000, 5000):
        yield f"export-{persons}", "real", export(persons, WORDS["nederlands"])
    yield "export-2000-russisch", "real", export(2000, WORDS["russisch"])
    # Long lines without a blank: paths and links of 200-2,000 characters.
    yield "lange-regels", "real", fill(lambda: "C:\\Tavrine\\materiaal\\" + "\\".join(
        rnd.choice(WORDS["nederlands"]) + "_" + str(rnd.randint(1, 999)) for _ in range(rnd.randint(10, 100))))
    # Pathological: one line of letter-and-mark pairs; lines of 100 tabs;
    # control characters throughout, among letters and between them (what
    # a UTF-16 text read a byte off gives); a text in UTF-16 read in the
    # code page; letters among punctuation or digits; one line of words.
    yield "letter-teken-een-regel", "pathological", "a\u0301" * (LIMIT // 3)
    yield "letter-teken-regels", "pathological", fill(lambda: "e\u0308" * 40)
    yield "tabs-regels", "pathological", fill(lambda: "\t" * 100)
    yield "tab-om-de-twee", "pathological", "ab\t" * (LIMIT // 3)
    controls = "".join(chr(c) for c in range(1, 32) if c not in (9, 10, 13))
    yield "cp:stuurtekens", "pathological", (controls * (LIMIT // len(controls) + 1))[:LIMIT]
    yield "cp:stuurtekens-letters", "pathological", ((controls + "Akte\u00e9") * LIMIT)[:LIMIT]
    yield "cp:stuurtekens-om-en-om", "pathological", fill(lambda: "\x04".join("Akte van Jansen te Zwolle.") + "\x04")
    russian = "Метрическая книга церкви, 1898 год. Родился Иван Петрович Смирнов.\r\n"
    yield "utf16:russisch", "real", (russian * LIMIT)[:LIMIT // 2]
    yield "cp:russisch-als-codepagina", "pathological", (("x" + "".join(
        chr(ord(c) & 0xFF) + chr(ord(c) >> 8) for c in russian)) * LIMIT)[:LIMIT]
    yield "utf16:chinees", "real", ("族谱：张氏家族第十八代，张德明，生于一九零五年。\r\n" * LIMIT)[:LIMIT // 2]
    yield "hexdump", "real", fill(lambda: "00a0: 4a6f 6861 6e20 4865 6e64 7269 6b20 4d75  Johan Hendrik Mu")
    yield "leestekens-letters", "pathological", fill(lambda: "a:b@c;d<e=f>g?h@i[j]k^l_m`n{o|p}q~r!s#t$u%v&w'x(y)z*")
    yield "cijfers-letters", "pathological", fill(lambda: "a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p6q7r8s9t0u1v2w3x4y5z6")
    yield "utf16:latijn-cyrillisch", "pathological", ("aяbюcэdьeыfъgщhш iчjцkхlфmуnтoсpр\r\n" * LIMIT)[:LIMIT // 2]
    yield "cp:een-regel", "pathological", ("woord \u00e9\u00e9n " * LIMIT)[:LIMIT]


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with open(os.path.join(out, "corpus.txt"), "w") as listing:
        for name, kind, text in texts():
            if name.startswith("cp:"):
                name, data = name[3:], text.encode("latin-1")
            elif name.startswith("utf16:"):
                name, data = name[6:] + "-utf16", text.encode("utf-16-le")
            elif name == "nederlands":
                data = text.encode("cp1252")
            else:
                data = text.encode("utf-8")
            assert len(data) <= LIMIT or name.startswith("export"), name
            with open(os.path.join(out, name + ".txt"), "wb") as f:
                f.write(data)
            listing.write(f"{name} {kind}\n")


main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Trains the finder's six character models and writes finder/languages_XX.cpp.

One model per language (ru, uk, be, bg, sr, mk), each over the same 47
Cyrillic letters (every letter of the six alphabets that Windows-1251 holds),
so that a letter foreign to a language is simply rare in its model.

The text comes from Debian packages only, never from the system's message
catalogues (those are kept for the benchmarks):

    ru  fortunes-ru (prose, GPL-2+), manpages-ru (technical, GPL-3+)
    uk  manpages-uk (technical, GPL-3+), debian-edu-doc-legacy-uk (a manual, GPL-2+),
        doublecmd-help-uk (a manual, GPL-2+)
    be  hunspell-be (a word list, CC-BY-SA): Debian has no Belarusian running text
    bg  fortunes-bg (prose, GPL-2+), bgoffice-computer-terms (a dictionary of
        computer terms, technical, GFDL-1.2+)
    sr  manpages-sr (technical, GPL-3+)
    mk  manpages-mk (technical, GPL-3+), dict-freedict-mkd-bul (its Macedonian
        headwords, GPL-3+): Debian has little Macedonian text

Every tenth file of each source, in path order, is held out (every tenth text
of a source of fewer than 30 files, every tenth word of a word list): it is never trained on, the benchmarks cut their samples from
it (bench/finder_corpus.hpp holds it out the same way), and this script
reports each model's accuracy on it.

    apt-get install fortunes-ru fortunes-bg manpages-ru manpages-uk manpages-sr \\
        manpages-mk debian-edu-doc-legacy-uk doublecmd-help-uk hunspell-be \\
        bgoffice-computer-terms dict-freedict-mkd-bul
    scripts/gen-languages.py            # writes finder/languages_*.cpp
    scripts/gen-languages.py --held-out build/held-out   # the benchmarks' text
"""
import glob
import gzip
import html
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import character_model  # noqa: E402

LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюя" + "ёђѓєѕіїјљњћќўџ" + "ґ"
LETTER_COUNT = len(LETTERS)  # 47
SPACE, SENTENCE_END, PUNCTUATION, DIGIT, LATIN, OTHER = range(LETTER_COUNT, LETTER_COUNT + 6)
CLASS_COUNT = LETTER_COUNT + 6
LOWER, UPPER, K_SPACE, K_END, K_OTHER = range(5)
KIND_COUNT = 5
STEP = 0.25  # nats per level
MAX_LEVEL = 62  # levels are written as the characters '@' + level
UPPER_LETTERS = LETTERS.upper()
LETTER_INDEX = {c: i for i, c in enumerate(LETTERS)}
UPPER_INDEX = {c: i for i, c in enumerate(UPPER_LETTERS)}
# A no-break space is no word break: a page that shows a letter as one
# must not read as well as the letter.
SPACES = set(" \t\r\n\f\v")
ENDS = set(".!?\u2026")
PUNCT = set(",;:-\"'()[]\u00ab\u00bb\u2013\u2014\u201c\u201d\u201e\u2018\u2019/*")


def char_class(ch):
    """(class, is_upper) of a character, as finder/languages.cpp classifies it."""
    if ch in LETTER_INDEX:
        return LETTER_INDEX[ch], False
    if ch in UPPER_INDEX:
        return UPPER_INDEX[ch], True
    if ch in SPACES:
        return SPACE, False
    if ch in ENDS:
        return SENTENCE_END, False
    if ch in PUNCT:
        return PUNCTUATION, False
    if "0" <= ch <= "9":
        return DIGIT, False
    if "a" <= ch <= "z" or "A" <= ch <= "Z":
        return LATIN, False
    return OTHER, False


def kind(cls, upper):
    if cls < LETTER_COUNT:
        return UPPER if upper else LOWER
    return {SPACE: K_SPACE, SENTENCE_END: K_END}.get(cls, K_OTHER)


# --- reading the sources: each gives a list of texts per file ---

def read_fortunes(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    return [f.strip() for f in text.split("\n%\n") if f.strip()]


ROFF_TEXT_MACROS = {"B", "I", "BR", "BI", "IB", "IR", "RB", "RI", "SH", "SS", "SM", "SB", "TP", "IP"}
ROFF_ESCAPES = [(r"\\f\[[^\]]*\]", ""), (r"\\f\(..", ""), (r"\\f.", ""), (r"\\\(em", "\u2014"),
                (r"\\\(en", "\u2013"), (r"\\\(aq", "'"), (r"\\\(dq", '"'), (r"\\\(Fo", "\u00ab"),
                (r"\\\(Fc", "\u00bb"), (r"\\\(lq", "\u201c"), (r"\\\(rq", "\u201d"),
                (r"\\\[[^\]]*\]", " "), (r"\\\(..", " "), (r"\\\*\(..", ""), (r"\\\*.", ""),
                (r"\\-", "-"), (r"\\e", "\\\\"), (r"\\[&/,|^%:]", ""), (r"\\ ", " "),
                (r"\\s[-+]?\d", ""), (r"\\\"", "")]


def read_man_page(path):
    """The running text of a man page: roff requests dropped, the text of
    font macros kept, escapes turned into the characters they stand for."""
    try:
        raw = gzip.open(path, "rt", encoding="utf-8", errors="replace").read()
    except OSError:
        return []
    lines = []
    for line in raw.split("\n"):
        if line.startswith(".") or line.startswith("'"):
            parts = line[1:].split(None, 1)
            if not parts or parts[0] not in ROFF_TEXT_MACROS or len(parts) < 2:
                if lines and lines[-1] != "":
                    lines.append("")
                continue
            line = parts[1].replace('"', "")
        for pattern, replacement in ROFF_ESCAPES:
            line = re.sub(pattern, replacement, line)
        lines.append(line)
    paragraphs = "\n".join(lines).split("\n\n")
    return [p.strip() for p in paragraphs if p.strip()]


def read_html(path):
    raw = open(path, encoding="utf-8", errors="replace").read()
    raw = re.sub(r"(?is)<(script|style)[^>]*>.*?</\1>", " ", raw)
    raw = re.sub(r"(?i)<br\s*/?>|</p>|</h\d>|</li>|</div>|</tr>", "\n\n", raw)
    raw = re.sub(r"<[^>]+>", " ", raw)
    text = html.unescape(raw)
    paragraphs = [re.sub(r"[ \t]+", " ", p).strip() for p in re.split(r"\n\s*\n", text)]
    return [p for p in paragraphs if p]


def read_word_list(path):
    words = []
    with open(path, encoding="utf-8", errors="replace") as f:
        next(f, None)  # the count
        for line in f:
            word = line.split("/", 1)[0].strip()
            if word:
                words.append(word)
    return words


def read_dictionary_1251(path):
    """The entries of a bgoffice dictionary: Windows-1251, one entry after each NUL."""
    raw = open(path, "rb").read().decode("cp1251", errors="replace")
    return [e.strip() for e in raw.split("\0") if e.strip()]


def read_dict_headwords(path):
    """The headwords of a dictd index, one a line before the first tab."""
    words = []
    for line in open(path, encoding="utf-8", errors="replace"):
        word = line.split("\t", 1)[0].strip()
        if word and not word.startswith("00database"):
            words.append(word)
    return words


def files(pattern):
    # A folder's .dat files are the fortune program's indexes, not text.
    return sorted(p for p in glob.glob(pattern, recursive=True)
                  if os.path.isfile(p) and not os.path.islink(p)
                  and not (pattern.endswith("/*") and p.endswith(".dat")))


class Source:
    """One kind of text of one language: its files, how to read them, its licence."""

    def __init__(self, kind, package, licence, pattern, reader, per_item=False):
        self.kind, self.package, self.licence = kind, package, licence
        self.pattern, self.reader, self.per_item = pattern, reader, per_item

    def split(self):
        """(training texts, held-out texts)."""
        names = files(self.pattern)
        # A source of few files is held out by its texts, so that each kind
        # keeps a tenth for measuring.
        if self.per_item or len(names) < 30:
            items = [t for p in files(self.pattern) for t in self.reader(p)]
            return ([t for i, t in enumerate(items) if i % 10 != 9],
                    [t for i, t in enumerate(items) if i % 10 == 9])
        train = [t for i, p in enumerate(names) if i % 10 != 9 for t in self.reader(p)]
        held = [t for i, p in enumerate(names) if i % 10 == 9 for t in self.reader(p)]
        return train, held


def man(lang):
    return Source("technical", f"manpages-{lang}", "GPL-3+", f"/usr/share/man/{lang}/man*/*.gz",
                  read_man_page)


LANGUAGES = [
    ("ru", "Russian", [
        Source("prose", "fortunes-ru", "GPL-2+", "/usr/share/games/fortunes/ru/*", read_fortunes),
        man("ru")]),
    ("uk", "Ukrainian", [
        man("uk"),
        Source("manual", "debian-edu-doc-legacy-uk", "GPL-2+",
               "/usr/share/doc/debian-edu-doc-legacy-uk/**/*.html", read_html),
        Source("manual", "doublecmd-help-uk", "GPL-2+", "/usr/share/doublecmd/doc/uk/*.html",
               read_html)]),
    ("be", "Belarusian", [
        Source("words", "hunspell-be", "CC-BY-SA", "/usr/share/hunspell/be_BY.dic",
               read_word_list, per_item=True)]),
    ("bg", "Bulgarian", [
        Source("prose", "fortunes-bg", "GPL-2+", "/usr/share/games/fortunes/bg/*", read_fortunes),
        Source("technical", "bgoffice-computer-terms", "GFDL-1.2+",
               "/usr/share/bgoffice/computer-terms.dat", read_dictionary_1251, per_item=True)]),
    ("sr", "Serbian", [man("sr")]),
    ("mk", "Macedonian", [
        man("mk"),
        Source("words", "dict-freedict-mkd-bul", "GPL-3+", "/usr/share/dictd/freedict-mkd-bul.index",
               read_dict_headwords, per_item=True)]),
]


def stream(texts):
    for text in texts:
        yield (SPACE, False)
        for ch in text:
            yield char_class(ch)


class Model:
    def __init__(self, tokens):
        n = CLASS_COUNT
        self.uni = [0] * n
        self.bi = [[0] * n for _ in range(n)]
        self.tri = [[[0] * n for _ in range(n)] for _ in range(n)]
        self.case_ctx = [[[0, 0] for _ in range(KIND_COUNT)] for _ in range(KIND_COUNT)]
        self.case_letter = [[0, 0] for _ in range(LETTER_COUNT)]
        prev = [(SPACE, False), (SPACE, False)]
        for cls, upper in tokens:
            a, b = prev[0][0], prev[1][0]
            self.uni[cls] += 1
            self.bi[b][cls] += 1
            self.tri[a][b][cls] += 1
            if cls < LETTER_COUNT:
                self.case_ctx[kind(*prev[0])][kind(*prev[1])][int(upper)] += 1
                self.case_letter[cls][int(upper)] += 1
            prev = [prev[1], (cls, upper)]
        self.build()

    def build(self):
        """Witten-Bell interpolation of trigram, bigram and unigram estimates."""
        p1, p3 = character_model.interpolated(self.uni, self.bi, self.tri)
        self.level = [[[min(MAX_LEVEL, max(0, round(-math.log(p) / STEP))) for p in row]
                       for row in plane] for plane in p3]
        self.unigram = [math.log(p) for p in p1]
        upper_all = sum(u for _, u in self.case_letter)
        letters_all = sum(l + u for l, u in self.case_letter)
        case = character_model.CaseModel(self.case_ctx, self.case_letter,
                                         (upper_all + 0.5) / (letters_all + 1))
        self.upper_ctx, self.lower_ctx = case.upper_ctx, case.lower_ctx
        self.upper_letter, self.lower_letter = case.upper_letter, case.lower_letter
        self.log_upper_share, self.log_lower_share = case.log_upper_share, case.log_lower_share

    def score(self, tokens):
        """Mean score per character as the C++ side computes it, the mean
        folded score of the letters alone, and the number of characters."""
        total, count, letter_total, letters = 0.0, 0, 0.0, 0
        prev = [(SPACE, False), (SPACE, False)]
        for cls, upper in tokens:
            a, b = prev[0][0], prev[1][0]
            folded = -self.level[a][b][cls] * STEP
            total += folded
            if cls < LETTER_COUNT:
                k2, k1 = kind(*prev[0]), kind(*prev[1])
                if upper:
                    total += self.upper_ctx[k2][k1] + self.upper_letter[cls]
                else:
                    total += self.lower_ctx[k2][k1] + self.lower_letter[cls]
                letter_total += folded
                letters += 1
            count += 1
            prev = [prev[1], (cls, upper)]
        return (total / max(count, 1), letter_total / max(letters, 1), count)


def floats(values):
    return ", ".join(f"{v:.4f}f" for v in values)


def literal(levels):
    text = "".join(chr(0x40 + v) for v in levels)
    return text.replace("\\", "\\\\")


def write_language(code, name, sources, model, train_chars, report, letter_score):
    path = os.path.join(os.path.dirname(__file__), "..", "finder", f"languages_{code}.cpp")
    with open(path, "w", encoding="utf-8") as out:
        out.write("// SPDX-License-Identifier: GPL-3.0-or-later\n")
        out.write("// Generated by scripts/gen-languages.py; do not edit.\n")
        out.write(f"// {name}, trained on Debian's ")
        out.write(", ".join(f"{s.package} ({s.kind}, {s.licence})" for s in sources) + ",\n")
        out.write("// every tenth file held out (every tenth text of a source of few files, word\n")
        out.write(f"// of a word list): trained on {train_chars} characters.\n")
        for line in report:
            out.write(f"// {line}\n")
        out.write('#include "languages_data.hpp"\n\nnamespace runeshift::finder::data {\n\n')
        out.write("// clang-format off\n")
        out.write(f"extern const LanguageData k{name};\nconst LanguageData k{name}{{\n")
        out.write(f"    {{{floats(model.unigram)}}},\n")
        for table in (model.upper_ctx, model.lower_ctx):
            out.write("    {" + ", ".join("{" + floats(row) + "}" for row in table) + "},\n")
        out.write(f"    {{{floats(model.upper_letter)}}},\n")
        out.write(f"    {{{floats(model.lower_letter)}}},\n")
        out.write(f"    {model.log_upper_share:.4f}f, {model.log_lower_share:.4f}f, {letter_score:.4f}f,\n")
        out.write("    // -log P(c | a b) in steps of kStep nats, each the character '@' + level,\n")
        out.write("    // c fastest; one line for each (a, b).\n")
        n = CLASS_COUNT
        for a in range(n):
            for b in range(n):
                out.write(f'    "{literal(model.level[a][b])}"\n')
        out.write("};\n// clang-format on\n\n}  // namespace runeshift::finder::data\n")


def read_catalogue(path):
    """The translations of a gettext .mo catalogue, plural forms apart."""
    import struct
    data = open(path, "rb").read()
    if len(data) < 20:
        return []
    order = "<" if data[:4] == b"\xde\x12\x04\x95" else ">"
    count, _originals, translations = struct.unpack(order + "III", data[8:20])
    texts = []
    for i in range(count):
        length, offset = struct.unpack(order + "II", data[translations + 8 * i:translations + 8 * i + 8])
        for form in data[offset:offset + length].decode("utf-8", errors="replace").split("\0"):
            # The header (the translation of the empty string) is no text.
            if form.strip() and "Content-Type:" not in form:
                texts.append(form.strip())
    return texts


def write_held_out(folder):
    """Writes each language's held-out text, one file a kind, for the
    benchmarks; and, for them alone, the system's message catalogues of the
    language, which no model is trained on."""
    os.makedirs(folder, exist_ok=True)
    for code, _name, sources in LANGUAGES:
        held = {}
        for source in sources:
            held.setdefault(source.kind, []).extend(source.split()[1])
        held["messages"] = [t for p in files(f"/usr/share/locale/{code}/LC_MESSAGES/*.mo")
                            for t in read_catalogue(p)]
        for kind_name, texts in held.items():
            if not texts:
                continue
            with open(os.path.join(folder, f"{code}-{kind_name}.txt"), "w", encoding="utf-8") as out:
                out.write("\n".join(texts) + "\n")
            print(f"{code}-{kind_name}: {sum(map(len, texts))} characters", file=sys.stderr)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--held-out":
        write_held_out(sys.argv[2])
        return
    wanted = set(sys.argv[1:])
    for code, name, sources in LANGUAGES:
        if wanted and code not in wanted:
            continue
        train, held = [], {}
        for source in sources:
            t, h = source.split()
            train += t
            held.setdefault(source.kind, []).extend(h)
        if not train:
            print(f"{code}: no training text (is {sources[0].package} installed?)", file=sys.stderr)
            sys.exit(1)
        model = Model(stream(train))
        train_chars = sum(model.uni)
        report = []
        letter_scores = []
        for kind_name, texts in held.items():
            mean, letter_mean, count = model.score(stream(texts))
            letter_scores.append((count, letter_mean))
            report.append(f"held out {count} characters of {kind_name}: {mean:.3f} nats a character "
                          f"(perplexity {math.exp(-mean):.1f}), letters {letter_mean:.3f}")
        letter_score = sum(c * s for c, s in letter_scores) / sum(c for c, _ in letter_scores)
        print(f"{code}: trained on {train_chars} characters; " + "; ".join(report), file=sys.stderr)
        write_language(code, name, sources, model, train_chars, report, letter_score)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Trains the character model of finder/ and writes finder/language_model_data.cpp.

The text is the Russian fortune collection of Debian's fortunes-ru package
(GPL-2+, /usr/share/games/fortunes/ru). Every tenth file, in name order, is
held out: it is never trained on, the benchmarks cut their samples from it,
and this script reports the model's accuracy on it. Besides the trigrams and
four-grams, it writes the five-grams that the solver's last polish reads
(finder/fivegram_model.cpp): more technical text (manpages-ru, the Russian
manuals of Debian) makes them predict the held-out prose worse, not better,
so they learn from the same fortunes.

    apt-get install fortunes-ru
    scripts/gen-language-model.py > finder/language_model_data.cpp
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import character_model  # noqa: E402

CORPUS = "/usr/share/games/fortunes/ru"
LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
LETTER_COUNT = len(LETTERS)  # 33
SPACE, SENTENCE_END, PUNCTUATION, DIGIT, LATIN, OTHER = range(LETTER_COUNT, LETTER_COUNT + 6)
CLASS_COUNT = LETTER_COUNT + 6
# Kinds of the two characters before a letter, for the case model.
LOWER, UPPER, K_SPACE, K_END, K_OTHER = range(5)
KIND_COUNT = 5
STEP = 0.25  # nats per quantisation level
BACKOFF_STEP = 0.125  # nats per level of a context's backoff weight
ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/"


def char_class(ch):
    """(class, is_upper) of a Unicode character, as the C++ side classifies."""
    low = ch.lower()
    if low in LETTERS and ch in LETTERS + LETTERS.upper():
        return LETTERS.index(low), ch != low
    if ch in " \t\r\n\f\v\u00a0":
        return SPACE, False
    if ch in ".!?\u2026":
        return SENTENCE_END, False
    if ch in ",;:-\"'()[]\u00ab\u00bb\u2013\u2014\u201c\u201d\u201e\u2018\u2019/*":
        return PUNCTUATION, False
    if "0" <= ch <= "9":
        return DIGIT, False
    if "a" <= low <= "z":
        return LATIN, False
    return OTHER, False


def kind(cls, upper):
    if cls < LETTER_COUNT:
        return UPPER if upper else LOWER
    if cls == SPACE:
        return K_SPACE
    if cls == SENTENCE_END:
        return K_END
    return K_OTHER


def read_fortunes(path):
    """The fortunes of one file, each a text; the % separators become breaks."""
    text = open(path, encoding="utf-8", errors="replace").read()
    return [f.strip() for f in text.split("\n%\n") if f.strip()]


def corpus_files():
    names = sorted(n for n in os.listdir(CORPUS)
                   if not n.endswith(".dat") and not os.path.islink(os.path.join(CORPUS, n)))
    train = [os.path.join(CORPUS, n) for i, n in enumerate(names) if i % 10 != 9]
    held = [os.path.join(CORPUS, n) for i, n in enumerate(names) if i % 10 == 9]
    return train, held


def tokens(files):
    for path in files:
        for fortune in read_fortunes(path):
            yield (SPACE, False)
            for ch in fortune:
                yield char_class(ch)


class Model:
    def __init__(self, stream):
        n = CLASS_COUNT
        self.uni = [0] * n
        self.bi = [[0] * n for _ in range(n)]
        self.tri = [[[0] * n for _ in range(n)] for _ in range(n)]
        self.case_ctx = [[[0, 0] for _ in range(KIND_COUNT)] for _ in range(KIND_COUNT)]
        self.case_letter = [[0, 0] for _ in range(LETTER_COUNT)]
        self.quad = {}
        self.quad_context = {}
        self.five = {}
        prev = [(SPACE, False), (SPACE, False)]
        before = SPACE  # the class before prev[0]
        earlier = SPACE  # the class before that
        for cls, upper in stream:
            a, b = prev[0][0], prev[1][0]
            self.quad[(before, a, b, cls)] = self.quad.get((before, a, b, cls), 0) + 1
            self.quad_context[(before, a, b)] = self.quad_context.get((before, a, b), 0) + 1
            self.five[(earlier, before, a, b, cls)] = self.five.get((earlier, before, a, b, cls), 0) + 1
            earlier, before = before, a
            self.uni[cls] += 1
            self.bi[b][cls] += 1
            self.tri[a][b][cls] += 1
            if cls < LETTER_COUNT:
                k2, k1 = kind(*prev[0]), kind(*prev[1])
                self.case_ctx[k2][k1][int(upper)] += 1
                self.case_letter[cls][int(upper)] += 1
            prev = [prev[1], (cls, upper)]
        self.build()

    def build(self):
        """Witten-Bell interpolation of trigram, bigram and unigram estimates."""
        p1, p3 = character_model.interpolated(self.uni, self.bi, self.tri)
        self.logp = [[[math.log(p) for p in row] for row in plane] for plane in p3]
        self.unigram = [math.log(p) for p in p1]
        # Four-grams over the trigrams, Witten-Bell again: a seen context keeps
        # the share 1 - lambda for what it never saw.
        types = {}
        for (a, b, c, _d) in self.quad:
            types[(a, b, c)] = types.get((a, b, c), 0) + 1
        self.quad_backoff = {}
        self.quad_logp = {}
        for key, count in self.quad_context.items():
            lam = count / (count + types[key])
            level = min(63, max(0, round(-math.log(1 - lam) / BACKOFF_STEP)))
            self.quad_backoff[key] = level
        for (a, b, c, d), count in self.quad.items():
            lam = self.quad_context[(a, b, c)] / (self.quad_context[(a, b, c)] + types[(a, b, c)])
            p = lam * count / self.quad_context[(a, b, c)] + (1 - lam) * math.exp(self.logp[b][c][d])
            self.quad_logp[(a, b, c, d)] = min(63, max(0, round(-math.log(p) / STEP)))
        self.build_five()
        upper_all = sum(u for _, u in self.case_letter)
        letters_all = sum(l + u for l, u in self.case_letter)
        case = character_model.CaseModel(self.case_ctx, self.case_letter, upper_all / letters_all)
        self.upper_ctx, self.lower_ctx = case.upper_ctx, case.lower_ctx
        self.upper_letter, self.lower_letter = case.upper_letter, case.lower_letter
        self.log_upper_share, self.log_lower_share = case.log_upper_share, case.log_lower_share

    def build_five(self):
        """Five-grams over the four-grams as they are stored: interpolated
        absolute discounting, with Kneser and Ney's three discounts from the
        counts of counts, over the quantised four-grams. A seen context keeps
        the share it leaves to the four-grams, which every five-gram it never
        saw gets."""
        of_count = {}
        for count in self.five.values():
            of_count[count] = of_count.get(count, 0) + 1
        n1, n2, n3, n4 = (of_count.get(k, 0) for k in (1, 2, 3, 4))
        y = n1 / (n1 + 2 * n2)
        discounts = [0.0, 1 - 2 * y * n2 / n1, 2 - 3 * y * n3 / n2, 3 - 4 * y * n4 / n3]
        contexts = {}
        for gram, count in self.five.items():
            entry = contexts.setdefault(gram[:4], [0, 0.0])
            entry[0] += count
            entry[1] += discounts[min(count, 3)]
        self.five_backoff = {}
        for key, (total, discounted) in contexts.items():
            self.five_backoff[key] = min(63, max(0, round(-math.log(discounted / total) / BACKOFF_STEP)))
        self.five_level = {}
        for gram, count in self.five.items():
            total, discounted = contexts[gram[:4]]
            lower = math.exp(self.quad_score(*gram[1:]))
            p = (count - discounts[min(count, 3)]) / total + discounted / total * lower
            self.five_level[gram] = min(63, max(0, round(-math.log(p) / STEP)))

    def five_score(self, a, b, c, d, e):
        if (a, b, c, d, e) in self.five_level:
            return -self.five_level[(a, b, c, d, e)] * STEP
        backoff = -self.five_backoff[(a, b, c, d)] * BACKOFF_STEP if (a, b, c, d) in self.five_backoff else 0.0
        return backoff + self.quad_score(b, c, d, e)

    def five_mean(self, stream):
        total, count = 0.0, 0
        prev = [SPACE] * 4
        for cls, _upper in stream:
            total += self.five_score(*prev, cls)
            count += 1
            prev = prev[1:] + [cls]
        return total / count

    def quantised(self, a, b, c):
        q = min(63, max(0, round(-self.logp[a][b][c] / STEP)))
        return q

    def quad_score(self, a, b, c, d):
        if (a, b, c, d) in self.quad_logp:
            return -self.quad_logp[(a, b, c, d)] * STEP
        backoff = -self.quad_backoff[(a, b, c)] * BACKOFF_STEP if (a, b, c) in self.quad_backoff else 0.0
        return backoff - self.quantised(b, c, d) * STEP

    def quad_mean(self, stream):
        total, count = 0.0, 0
        prev = [SPACE, SPACE, SPACE]
        for cls, _upper in stream:
            total += self.quad_score(prev[0], prev[1], prev[2], cls)
            count += 1
            prev = [prev[1], prev[2], cls]
        return total / count

    def score(self, stream):
        """Mean log-probability per character, as the C++ side computes it, and
        how often the most likely next class is the actual one."""
        total, count, right = 0.0, 0, 0
        prev = [(SPACE, False), (SPACE, False)]
        for cls, upper in stream:
            a, b = prev[0][0], prev[1][0]
            total += -self.quantised(a, b, cls) * STEP
            if cls < LETTER_COUNT:
                k2, k1 = kind(*prev[0]), kind(*prev[1])
                if upper:
                    total += self.upper_ctx[k2][k1] + self.upper_letter[cls]
                else:
                    total += self.lower_ctx[k2][k1] + self.lower_letter[cls]
            best = max(range(CLASS_COUNT), key=lambda c: self.logp[a][b][c])
            right += best == cls
            count += 1
            prev = [prev[1], (cls, upper)]
        return total / count, right / count, count


def floats(values):
    return ", ".join(f"{v:.4f}f" for v in values)


def main():
    train, held = corpus_files()
    model = Model(tokens(train))
    mean, accuracy, count = model.score(tokens(held))
    quad_mean = model.quad_mean(tokens(held))
    five_mean = model.five_mean(tokens(held))
    train_chars = sum(model.uni)
    summary = (f"trained on {train_chars} characters of {len(train)} files; held out "
               f"{count} characters of {len(held)} files: {mean:.3f} nats per character "
               f"(perplexity {math.exp(-mean):.1f}), next class guessed right {accuracy:.1%}; "
               f"four-grams of the classes: {quad_mean:.3f} nats per character; "
               f"five-grams: {five_mean:.3f}")
    print(summary, file=sys.stderr)
    out = sys.stdout
    out.write("// SPDX-License-Identifier: GPL-3.0-or-later\n")
    out.write("// Generated by scripts/gen-language-model.py; do not edit.\n")
    out.write("// Trained on the Russian fortunes of Debian's fortunes-ru package (GPL-2+),\n")
    out.write("// every tenth file held out: " + summary.replace("; ", ";\n// ") + "\n")
    out.write('#include "language_model_data.hpp"\n\nnamespace runeshift::finder::model {\n\n')
    out.write(f"const float kUnigram[kClassCount] = {{{floats(model.unigram)}}};\n\n")
    for name, table in (("kUpperAfter", model.upper_ctx), ("kLowerAfter", model.lower_ctx)):
        out.write(f"const float {name}[kKindCount][kKindCount] = {{\n")
        for row in table:
            out.write(f"    {{{floats(row)}}},\n")
        out.write("};\n")
    out.write(f"const float kLogUpperShare = {model.log_upper_share:.4f}f;\n")
    out.write(f"const float kLogLowerShare = {model.log_lower_share:.4f}f;\n")
    out.write(f"const float kUpperLetter[kLetterCount] = {{{floats(model.upper_letter)}}};\n")
    out.write(f"const float kLowerLetter[kLetterCount] = {{{floats(model.lower_letter)}}};\n\n")
    out.write("// -log P(c | a b) in steps of kStep nats, one character per level from\n")
    out.write("// kLevels, c fastest; one line per (a, b).\n")
    out.write("const char kTrigrams[] =\n")
    n = CLASS_COUNT
    for a in range(n):
        for b in range(n):
            line = "".join(ALPHABET[model.quantised(a, b, c)] for c in range(n))
            out.write(f'    "{line}"\n')
    out.write("    ;\n\n")

    def code(value, digits):
        return "".join(ALPHABET[(value >> (6 * (digits - 1 - i))) & 63] for i in range(digits))

    def key_of(classes):
        value = 0
        for cls in classes:
            value = value * n + cls
        return value

    def table(name, entries):
        """Entries by their classes, each the classes' number in as many
        characters as there are classes, then its level; lines of 16, the
        last line a null pointer."""
        out.write(f"const char* const {name}[] = {{\n")
        items = sorted(entries.items())
        for i in range(0, len(items), 16):
            line = "".join(code(key_of(key), len(key)) + ALPHABET[level] for key, level in items[i:i + 16])
            out.write(f'    "{line}",\n')
        out.write("    nullptr,\n};\n\n")

    out.write("// The seen three-class contexts of the four-grams, in order: the context\n")
    out.write("// ((a * n) + b) * n + c in three characters, then -log(1 - lambda) in\n")
    out.write("// steps of kBackoffStep; lines of 16, the last line a null pointer.\n")
    table("kQuadContexts", model.quad_backoff)
    out.write("// The seen four-grams, in order: (((a * n) + b) * n + c) * n + d in four\n")
    out.write("// characters, then -log P(d | a b c) in steps of kStep; lines of 16, the\n")
    out.write("// last line a null pointer.\n")
    table("kQuadgrams", model.quad_logp)
    out.write("// The seen four-class contexts of the five-grams, in order: the context\n")
    out.write("// (((a * n) + b) * n + c) * n + d in four characters, then the log of the\n")
    out.write("// share it leaves to the four-grams, negated, in steps of kBackoffStep;\n")
    out.write("// lines of 16, the last line a null pointer.\n")
    table("kFiveContexts", model.five_backoff)
    out.write("// The seen five-grams, in order: ((((a * n) + b) * n + c) * n + d) * n + e\n")
    out.write("// in five characters, then -log P(e | a b c d) in steps of kStep; lines of\n")
    out.write("// 16, the last line a null pointer.\n")
    table("kFivegrams", model.five_level)
    out.write("}  // namespace runeshift::finder::model\n")


if __name__ == "__main__":
    main()

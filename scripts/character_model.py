# SPDX-License-Identifier: GPL-3.0-or-later
"""What the finder's two model generators share: the Witten-Bell
interpolation of character-class counts, and the case model's log-odds."""
import math


def interpolated(uni, bi, tri):
    """Witten-Bell interpolation of trigram, bigram and unigram estimates:
    the unigram probabilities (add-one) and p[a][b][c], the probability of
    class c after a and b."""
    n = len(uni)
    total = sum(uni)
    p1 = [(c + 1) / (total + n) for c in uni]
    p2 = []
    for b in range(n):
        row = bi[b]
        count, types = sum(row), sum(1 for c in row if c)
        lam = count / (count + types) if count else 0.0
        p2.append([lam * (row[c] / count if count else 0) + (1 - lam) * p1[c] for c in range(n)])
    p3 = [[[0.0] * n for _ in range(n)] for _ in range(n)]
    for a in range(n):
        for b in range(n):
            row = tri[a][b]
            count, types = sum(row), sum(1 for c in row if c)
            lam = count / (count + types) if count else 0.0
            for c in range(n):
                p3[a][b][c] = lam * (row[c] / count if count else 0) + (1 - lam) * p2[b][c]
    return p1, p3


class CaseModel:
    """Log-odds of a capital after the kinds of the two characters before a
    letter, and each letter's own leaning towards capitals relative to
    `prior`, the share of capitals among all letters."""

    def __init__(self, case_ctx, case_letter, prior):
        self.upper_ctx = [[math.log((u + 0.5) / (l + u + 1)) for l, u in row] for row in case_ctx]
        self.lower_ctx = [[math.log((l + 0.5) / (l + u + 1)) for l, u in row] for row in case_ctx]
        self.upper_letter = [math.log(((u + 0.5) / (l + u + 1)) / prior) for l, u in case_letter]
        self.lower_letter = [math.log(((l + 0.5) / (l + u + 1)) / (1 - prior))
                             for l, u in case_letter]
        self.log_upper_share = math.log(prior)
        self.log_lower_share = math.log(1 - prior)

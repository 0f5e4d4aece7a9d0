#!/usr/bin/env python3
"""Writes the fuzzer's seeds: small files of the fault corpus, each behind the four bytes that
choose the edit (key, value name, type and data). Run again to renew them."""
import os

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, '..', 'faults', 'corpus')
out = os.path.join(here, 'seeds')
os.makedirs(out, exist_ok=True)
choices = [bytes([0, 0, 2, 1]), bytes([1, 1, 3, 4]), bytes([2, 3, 0, 2]), bytes([3, 2, 1, 9]),
           bytes([0, 1, 3, 0]), bytes([0, 3, 2, 3])]
n = 0
for name in sorted(os.listdir(corpus)):
    path = os.path.join(corpus, name)
    if not name.endswith('.reg') or os.path.getsize(path) > 60000:
        continue
    data = open(path, 'rb').read()
    for choice in choices if len(data) < 20000 else choices[:1]:
        with open(os.path.join(out, '%s-%d' % (name[:-4], n % len(choices))), 'wb') as f:
            f.write(choice + data)
        n += 1

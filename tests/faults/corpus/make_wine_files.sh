#!/usr/bin/env bash
# Writes the corpus files that Wine itself saved: a fresh prefix's user.reg (wine_fresh.reg) and
# one after importing keys and values of every type, with hostile names, via regedit and reg add
# (wine_many_types.reg, wine_large.reg). The files are committed; run this only to renew them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

wineboot --init >"$work/log" 2>&1
wineserver -w
cp "$WINEPREFIX/user.reg" "$here/wine_fresh.reg"

make_imported() { # KEYS FILE
    python3 - "$work/import.reg" "$1" <<'PY'
import sys
path, keys = sys.argv[1], int(sys.argv[2])
def q(text):
    return text.replace('\\', '\\\\').replace('"', '\\"')
def hexbytes(data):
    return ','.join('%02x' % b for b in data)
lines = ['Windows Registry Editor Version 5.00', '']
epic = r'HKEY_CURRENT_USER\Software\Epic MegaGames'
lines += [f'[{epic}\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0]', '"Name"="|J|a|z|z"',
          '"Color"=hex:10,20,30,40', '', f'[{epic}\\Jazz Jackrabbit 2 Special Edition\\1.23\\Player0]',
          '"Name"="old version"', '', f'[{epic}\\Game]', '"NetServerName"=dword:00000007', '']
for k in range(keys):
    name = ['Plain %d' % k, 'Br[ack]et %d' % k, 'a/b;c %d' % k, 'Quote "%d"' % k,
            'Caf\u00e9 \u263a %d' % k, 'Rabbit \U0001F407 %d' % k, r'\x41 %d' % k][k % 7]
    lines.append(f'[HKEY_CURRENT_USER\\Software\\Furnelle Corpus\\Group {k % 13}\\{name}]')
    lines.append('@="default %d"' % k)
    lines.append('"Text"="%s"' % q('say "hi" C:\\path\\ |bar| \\x41\\x00e9 \u00e9\u4e2d\U0001F600 %d' % k))
    lines.append('"Count"=dword:%08x' % (k * 2654435761 & 0xFFFFFFFF))
    lines.append('"Blob"=hex:' + hexbytes(bytes((k * 7 + i) & 0xFF for i in range(40 + k % 300))))
    lines.append('"Expand"=hex(2):' + hexbytes(('%%TEMP%%\\%d\0' % k).encode('utf-16-le')))
    lines.append('"Multi"=hex(7):' + hexbytes(('one\0two %d\0\0' % k).encode('utf-16-le')))
    lines.append('"Qword"=hex(b):' + hexbytes((k * 1234567891011).to_bytes(8, 'little')))
    lines.append('"None"=hex(0):')
    lines.append('"%s"="odd name"' % q('Na"me\\|%d' % k))
    lines.append('')
with open(path, 'w', encoding='utf-16') as out:
    out.write('\r\n'.join(lines) + '\r\n')
PY
wine regedit /S "$work/import.reg" >"$work/log" 2>&1
wine reg add 'HKCU\Software\Furnelle Corpus\Added' /v 'Tab	and "quote"' /t REG_SZ /d 'line1\0line2' /f >>"$work/log" 2>&1
wine reg add 'HKCU\Software\Furnelle Corpus\Added' /v Empty /t REG_BINARY /f >>"$work/log" 2>&1
wineserver -w
    cp "$WINEPREFIX/user.reg" "$here/$2"
}
make_imported 40 wine_many_types.reg
make_imported 600 wine_large.reg

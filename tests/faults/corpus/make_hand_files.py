#!/usr/bin/env python3
"""Writes the hand-made files of the corpus: one unusual or malformed user.reg per file.

Each starts from the head of a real win64 user.reg. The files are committed; run this again only
to change them. The files Wine wrote itself come from make_wine_files.sh."""
import os

HEAD = ('WINE REGISTRY Version 2\n'
        ';; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n'
        '#arch=win64\n')
P0 = 'Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition\\\\1.24\\\\Player0'
NEIGHBOURS = ('\n[Software\\\\Wine] 1700000000\n#time=1da1b2c3d4e5f60\n"Version"="win10"\n'
              '\n[Control Panel\\\\Desktop] 1700000000\n#time=1da1b2c3d4e5f60\n'
              '"Wallpaper"=""\n"FontSmoothing"="2"\n')


def section(path, *lines, seconds='1700000000', time='1da1b2c3d4e5f60'):
    text = f'\n[{path}]' + (f' {seconds}' if seconds is not None else '') + '\n'
    if time is not None:
        text += f'#time={time}\n'
    return text + ''.join(line + '\n' for line in lines)


def wrapped_hex(name, count, seed):
    out, column = f'"{name}"=hex:', len(name) + 7
    for i in range(count):
        out += '%02x' % ((i * 37 + seed) & 0xFF)
        column += 2
        if i + 1 < count:
            out += ','
            column += 1
            if column > 76:
                out += '\\\n  '
                column = 2
    return out


FILES = {
    # Keys and values in another case than the program writes them.
    'other_case': HEAD + NEIGHBOURS + section(P0.lower(), '"nAmE"="old"', '"COLOR"=hex:01,02,03,04'),
    # A section twice, and the value twice in each: Wine merges and keeps the last.
    'repeated': HEAD + section(P0, '"Name"="first"', '"Name"="second"', '"Color"=hex:01,02,03,04')
    + NEIGHBOURS + section(P0, '"Name"="third"', '"name"="fourth"', '"Other"=dword:00000001')
    + section('Software\\\\Wine', '"Version"="winxp"'),
    # Names and texts with quotes, backslashes, bars, controls, \x lookalikes and characters
    # beyond Latin-1 and the BMP, in the edited key and beside it.
    'escapes': HEAD + section(P0, '"Na\\"me\\\\"="q\\"uote\\\\ |bar| \\a\\b\\t\\n\\v\\f\\r\\e \\001\\0377"',
                              '"\\\\x41"="\\\\x41 \\x00e9t\\xe9 \\x41\\x2713 \\xd83d\\xdc07"',
                              '"Name"="\\x4a\\x61zz \\x263a0"')
    + section('Software\\\\Odd \\"quote\\" \\\\x41', '"|"="|||"', '"\\x0"="nul \\0 in it"') + NEIGHBOURS,
    # The value's name written with escapes: it is still "Name".
    'escaped_name': HEAD + section(P0.replace('Player0', 'Player\\x30'), '"\\x4e\\x61me"="escaped"')
    + NEIGHBOURS,
    # Key names with brackets, slashes and semicolons.
    'odd_key_names': HEAD + section('Software\\\\Br\\[ack\\]et\\\\a/b;c', '"v"="1"')
    + section('Software\\\\;not a comment', '"v"="2"') + section('Software\\\\\\[Epic MegaGames\\]', '"v"="3"')
    + section(P0 + '\\\\\\]sub\\[', '"Name"="not this one"') + NEIGHBOURS,
    # Long wrapped hex values on both sides of the edited one.
    'long_hex': HEAD + section(P0, wrapped_hex('Before', 4096, 1), '"Name"="old"', wrapped_hex('After', 4096, 2),
                               '"Type7"=hex(7):61,00,00,00,62,00,00,00,00,00', '"Qword"=hex(b):01,02,03,04,05,06,07,08')
    + NEIGHBOURS,
    # Windows line endings throughout.
    'crlf': (HEAD + NEIGHBOURS + section(P0, '"Name"="old"', '"Color"=hex:01,02,03,04')).replace('\n', '\r\n'),
    # The last line has no line ending.
    'no_final_newline': (HEAD + NEIGHBOURS + section(P0, '"Color"=hex:01,02,03,04')).rstrip('\n'),
    # The last line ends in a lone CR, once in the edited key and once elsewhere.
    'final_cr': (HEAD + NEIGHBOURS + section(P0, '"Color"=hex:01,02,03,04')).rstrip('\n') + '\r',
    'final_cr_other_key': (HEAD + NEIGHBOURS).rstrip('\n') + '\r',
    # Comments and blank lines between the lines of sections.
    'comments': HEAD + '\n;; a note\n' + section(P0, ';"Name"="commented out"', '', '"Color"=hex:01,02', ';')
    + NEIGHBOURS,
    # Every other value type, a class, a link key, the default value; "Name" of another type.
    'value_types': HEAD + section(P0, '@="default"', '"Name"=dword:0000002a', '"E"=str(2):"%PATH%"',
                                  '"M"=str(7):"a\\0b\\0"', '"N"=hex(0):', '"Z"=hex:', '"S"=str:"old style"')
    + '\n[Software\\\\Link] 1700000000\n#time=1da1b2c3d4e5f60\n#link\n'
      '"SymbolicLinkValue"=hex(6):5c,00,52,00\n'
    + '\n[Software\\\\Classed] 1700000000\n#time=1da1b2c3d4e5f60\n#class="a \\"class\\""\n"v"="1"\n'
    + NEIGHBOURS,
    # A section with neither seconds nor #time, and one whose #time comes after its values.
    'bare_sections': HEAD + section(P0, '"Name"="old"', seconds=None, time=None)
    + '\n[Software\\\\Late] 1700000000\n"v"="1"\n#time=1da1b2c3d4e5f60\n' + NEIGHBOURS,
    # No "#arch=" at all, as in files of old Wine versions.
    'no_arch': HEAD.replace('#arch=win64\n', '') + NEIGHBOURS + section(P0, '"Name"="old"'),
    # Text that is not UTF-8 (Latin-1 bytes) and raw UTF-8 beside the edited key.
    'raw_bytes': HEAD + section('Software\\\\Raw', '"latin1"="caf\xe9"', '"utf8"="caf\u00e9 \U0001F407"')
    + NEIGHBOURS,

    # The edited key spelled with extra separators in later sections, which Wine's loader reads
    # as the same key: its value is the last one, in the last of them.
    'key_separators': HEAD + section(P0, '"Name"="plain"') + NEIGHBOURS
    + section(P0.replace('\\\\1.24', '\\\\\\\\1.24'), '"Name"="run"')
    + section(P0 + '\\\\', '"Color"=hex:01,02,03,04'),

    # Key lines with a second number after the seconds, as some files Wine wrote in 2018 to 2020
    # have them, and seconds after tabs: Wine's loader reads the first number and skips the rest. The
    # edited key has one too, and no "#time=", so that the save changes its seconds and adds one.
    'key_second_number': HEAD + section('AppEvents\\\\Schemes', '@=".Default"', seconds='1552219393 4654830')
    + section(P0, '"Color"=hex:01,02,03,04', seconds='1552219393 4654830', time=None)
    + section('Software\\\\Tabbed', '"v"="1"', seconds='\t1552219393\t\t4654830 ') + NEIGHBOURS,
    # Lines of white space alone, which Wine's loader skips as empty lines: a space, tabs, a CR
    # before the line's CRLF, a form feed and a vertical tab; in the edited key, after wrapped
    # binary data, between keys and as the last line, without a line ending.
    'blank_lines': HEAD + ' \n' + section(P0, '"Name"="old"', ' ', '\t \t', '"Blob"=hex:01,02,\\',
                                          '  03,04', '\r\r', '\f\v') + ' \n' + NEIGHBOURS + '\t',

    # The edited key with a time but no value yet, as Wine saves an empty key, and keys after it.
    'empty_key': HEAD + section(P0) + NEIGHBOURS,
    'empty_key_crlf': (HEAD + section(P0) + NEIGHBOURS).replace('\n', '\r\n'),

    # Files no edit may touch.
    'bom': '\ufeff' + HEAD + NEIGHBOURS,
    'version_1': HEAD.replace('Version 2', 'Version 1') + NEIGHBOURS,
    'win32_arch': HEAD.replace('win64', 'win32') + NEIGHBOURS,
    'regedit_file': 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Wine]\n"Version"="win10"\n',
    'cut_in_hex': (HEAD + NEIGHBOURS + section(P0, wrapped_hex('Blob', 300, 3)))[:-40].rstrip('\n') + '\\\n',
    'unterminated_string': HEAD + NEIGHBOURS + section(P0, '"Name"="no end', '"Color"=hex:01'),
    'single_backslash_end': HEAD + NEIGHBOURS + section('Software\\\\X', '"v"="ends in \\"'),
    'garbage_line': HEAD + NEIGHBOURS + section(P0, 'Name=old'),
    # A stray line between two keys, as a user.reg that Wine loaded and saved held one: the
    # loader skips it with a warning. Kept where it is, outside the edited key; refused in it.
    'stray_line': HEAD + NEIGHBOURS + '//455476876545\n' + section(P0, '"Name"="old"')
    + section('Software\\\\Wine\\\\Fonts', '"Size"="12"'),
    'stray_line_in_key': HEAD + NEIGHBOURS + section(P0, '"Name"="old"', '//455476876545')
    + section('Software\\\\Wine\\\\Fonts', '"Size"="12"'),
    'value_before_key': HEAD + '"Name"="old"\n' + NEIGHBOURS,
    'nul_byte': HEAD + NEIGHBOURS + section(P0, '"Name"="o\0ld"'),
    # The edited key with a leading backslash, which Wine versions read differently.
    'key_leading_backslash': HEAD + section(P0, '"Name"="plain"') + NEIGHBOURS
    + section('\\\\' + P0, '"Name"="later"'),
    # A key above the edited one is a registry link, which Wine follows to another key: the
    # edited key's section, loaded before the link was made, is then out of the game's reach.
    'key_link': HEAD + section(P0, '"Name"="here"') + NEIGHBOURS
    + section('Software\\\\Epic MegaGames', '#link', '"SymbolicLinkValue"=hex(6):' + ','.join(
        '%02x' % b for b in '\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software\\Elsewhere'.encode('utf-16-le'))),
}

here = os.path.dirname(os.path.abspath(__file__))
for name, text in FILES.items():
    # Latin-1 keeps the one file whose bytes are deliberately not UTF-8 as it is meant.
    data = text.encode('utf-8') if name != 'raw_bytes' else text.replace('\u00e9 \U0001F407', '@@').encode('latin-1').replace(b'@@', '\u00e9 \U0001F407'.encode('utf-8'))
    with open(os.path.join(here, name + '.reg'), 'wb') as out:
        out.write(data)

#!/usr/bin/env python3
"""Damaged modules, native against WebAssembly.

Makes modules from the stand-in rof-dabb.xm and from web-fixtures'
other-song.xm with their header fields, order table and pattern data
changed, deterministically from a seed, and from both with every header
size smaller than the header, and runs the show on each with
both builds of show-capture. Both must give the same exit status, the same
standard output and error, the same frame hashes, timeline and WAV.

    tests/web/damaged_modules.py [--native build] [--web build-web]
                                 [--seed N] [--count N] [--keep DIR]

Each show is bounded by --max-seconds (show time, the same for both), so
a damaged song that keeps the show waiting costs no more than one that
plays. A failing case leaves its module under --keep (default: a folder
in /tmp that is named in the report) to run again by hand.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

SHOW_SECONDS = '30'  # show time each run may last; past it, exit status 3
# The shows on a short header run to their end, or well past where the
# stand-in show ends (205 s): a loop learnt wrongly shows late in a show.
WHOLE_SHOW_SECONDS = '900'


# --- the XM layout ------------------------------------------------------------
# Byte 60: header size (from byte 60), then song length, restart position,
# channels, patterns, instruments, flags, speed, tempo (16 bits each) and
# the order table. Each pattern: header size (32 bits), packing type,
# rows (16 bits), packed size (16 bits), then the packed data.

def u16(b, at):
    return struct.unpack_from('<H', b, at)[0]


def u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def patterns_of(b):
    """(header offset, data offset, packed size) of each pattern, as far as
    the file reads sensibly."""
    out = []
    at = 60 + u32(b, 60)
    for _ in range(u16(b, 70)):
        if at + 9 > len(b):
            break
        header = u32(b, at)
        size = u16(b, at + 7)
        if header < 9 or at + header + size > len(b):
            break
        out.append((at, at + header, size))
        at += header + size
    return out


# --- the damage -----------------------------------------------------------------
# Each takes the module's bytes and a random source and changes the bytes
# in place; it returns a few words on what it did.

HEADER_FIELDS = {  # name: (offset, size, interesting values)
    'header size': (60, 4, [0, 4, 19, 20, 21, 256, 275, 277, 300, 0x10000, 0xFFFFFFFF]),
    'song length': (64, 2, [0, 1, 2, 255, 256, 257, 0xFFFF]),
    'restart position': (66, 2, [1, 2, 30, 31, 32, 255, 256, 0xFFFF]),
    'channels': (68, 2, [0, 1, 2, 3, 31, 32, 33, 64, 65, 0xFFFF]),
    'patterns': (70, 2, [0, 1, 2, 29, 31, 39, 41, 256, 257]),
    'instruments': (72, 2, [0, 1, 128, 129, 0xFFFF]),
    'flags': (74, 2, [0, 1, 2, 0xFFFF]),
    'speed': (76, 2, [0, 1, 2, 31, 32, 33, 255, 0xFFFF]),
    'tempo': (78, 2, [0, 1, 31, 32, 33, 255, 256, 1000, 0xFFFF]),
}


# Header sizes below the 276 bytes an XM header has (20 and the order table).
SHORT_HEADER_SIZES = [0, 4, 19, 20, 21, 34, 100, 275]


def damage_header(b, rnd):
    name = rnd.choice(sorted(HEADER_FIELDS))
    at, size, values = HEADER_FIELDS[name]
    value = rnd.choice(values) if rnd.random() < 0.8 else rnd.randrange(1 << (8 * size))
    struct.pack_into('<I' if size == 4 else '<H', b, at, value)
    return f'{name} {value}'


def damage_order(b, rnd):
    length = max(1, min(u16(b, 64), 256))
    done = []
    for _ in range(rnd.randint(1, 4)):
        at = rnd.randrange(length)
        value = rnd.choice([0, 1, u16(b, 70) - 1, u16(b, 70), 0xFE, 0xFF, rnd.randrange(256)])
        b[80 + at] = value & 0xFF
        done.append(f'{at}={value & 0xFF}')
    return 'order ' + ' '.join(done)


def damage_pattern_header(b, rnd):
    pats = patterns_of(b)
    if not pats:
        return damage_header(b, rnd)
    p = rnd.randrange(len(pats))
    at = pats[p][0]
    what = rnd.choice(['rows', 'packed size', 'header size'])
    if what == 'rows':
        value = rnd.choice([0, 1, 16, 31, 33, 47, 49, 63, 65, 256, 257, 0xFFFF])
        struct.pack_into('<H', b, at + 5, value)
    elif what == 'packed size':
        value = rnd.choice([0, 1, 9, u16(b, at + 7) - 1, u16(b, at + 7) + 1, 0xFFFF])
        struct.pack_into('<H', b, at + 7, value & 0xFFFF)
    else:
        value = rnd.choice([0, 5, 8, 10, 0xFFFFFFFF])
        struct.pack_into('<I', b, at, value)
    return f'pattern {p} {what} {value}'


# Effects that move the song: position jump, pattern break, the show's
# sync command, speed/tempo, pattern loop and pattern delay.
EFFECTS = [(0x0B, None), (0x0D, None), (0x20, None), (0x0F, [0, 1, 31, 32, 255]), (0x0E, [0x60, 0x61, 0x6F, 0xE5, 0xEF])]


def damage_pattern_data(b, rnd):
    pats = [p for p in patterns_of(b) if p[2] > 0]
    if not pats:
        return damage_header(b, rnd)
    p = rnd.randrange(len(pats))
    _, data, size = pats[p]
    if rnd.random() < 0.5:
        # Stray bytes: the packing itself goes wrong.
        done = []
        for _ in range(rnd.randint(1, 8)):
            at = data + rnd.randrange(size)
            b[at] = rnd.randrange(256)
            done.append(str(at - data))
        return f'pattern {p} bytes at ' + ','.join(done)
    # A well-formed note with an effect, over bytes that held anything:
    # the five fields packed (0x80 | 0x18: effect and parameter).
    effect, params = rnd.choice(EFFECTS)
    param = rnd.choice(params) if params else rnd.randrange(256)
    at = data + rnd.randrange(max(1, size - 3))
    b[at:at + 3] = bytes([0x98, effect, param])
    return f'pattern {p} effect {effect:X}{param:02X} at {at - data}'


DAMAGE = [damage_header, damage_header, damage_order, damage_pattern_header, damage_pattern_data, damage_pattern_data]


def damaged(source, rnd):
    b = bytearray(source)
    steps = [rnd.choice(DAMAGE)(b, rnd) for _ in range(rnd.choice([1, 1, 1, 2, 3]))]
    return bytes(b), '; '.join(steps)


# --- running both ---------------------------------------------------------------

OUTPUTS = ['status', 'stdout', 'stderr', 'hashes.txt', 'timeline.txt', 'music.wav']


def run(cmd, data, out, seconds):
    os.makedirs(out)
    with open(os.path.join(out, 'stdout'), 'wb') as so, open(os.path.join(out, 'stderr'), 'wb') as se:
        r = subprocess.run(cmd + ['--data', data, '--hashes', 'hashes.txt', '--log', 'timeline.txt', '--wav', 'music.wav',
                                  '--max-seconds', seconds, '--no-progress'],
                           cwd=out, stdout=so, stderr=se, stdin=subprocess.DEVNULL)
    with open(os.path.join(out, 'status'), 'w') as f:
        f.write(f'{r.returncode}\n')
    return r.returncode


def read(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def differences(a, b):
    out = []
    for name in OUTPUTS:
        x, y = read(os.path.join(a, name)), read(os.path.join(b, name))
        if x == y:
            continue
        if x is None or y is None:
            out.append(f'{name} written by one side only')
        elif name in ('status', 'stdout', 'stderr'):
            out.append(f'{name}: native {x[:200]!r}, wasm {y[:200]!r}')
        else:
            lx, ly = x.split(b'\n'), y.split(b'\n')
            line = next((i + 1 for i, (p, q) in enumerate(zip(lx, ly)) if p != q), min(len(lx), len(ly)))
            out.append(f'{name} differs ({len(x)} against {len(y)} bytes, first at line {line})')
    return out


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--native', default='build', help='native build folder (bin/show-capture, show-data, web-fixtures)')
    ap.add_argument('--web', default='build-web', help='folder with show-capture.js')
    ap.add_argument('--seed', type=int, default=1994)
    ap.add_argument('--count', type=int, default=40)
    ap.add_argument('--keep', help='where the modules of failing cases go')
    args = ap.parse_args()
    native = [os.path.join(root, args.native, 'bin', 'show-capture')]
    wasm = ['node', os.path.join(root, args.web, 'show-capture.js')]
    for f in (native[0], wasm[1]):
        if not os.path.exists(f):
            print(f'damaged modules: {f} is missing (build it first)', file=sys.stderr)
            return 1

    work = tempfile.mkdtemp(prefix='show-damaged-')
    keep = args.keep or tempfile.mkdtemp(prefix='show-damaged-failures-')
    try:
        bin_dir = os.path.join(root, args.native, 'bin')
        subprocess.run([os.path.join(bin_dir, 'show-data'), 'standin', os.path.join(work, 'standin')], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([os.path.join(bin_dir, 'web-fixtures'), os.path.join(work, 'fixtures')], check=True)
        sources = {
            'standin': read(os.path.join(work, 'standin', 'rof-dabb.xm')),
            'other': read(os.path.join(work, 'fixtures', 'other-song.xm')),
        }
        rnd = random.Random(args.seed)
        cases = []
        for n in range(args.count):
            source = 'standin' if n % 2 == 0 else 'other'
            module, what = damaged(sources[source], rnd)
            cases.append((f'{n:03d}-{source}', module, what, SHOW_SECONDS))
        # Besides the random ones, headers that say they are smaller than
        # the header: the patterns are then read from inside the order
        # table, and their header sizes are whatever stands there (34
        # gives one that wraps round in 32-bit arithmetic, which once
        # played differently in the two builds).
        for source in sorted(sources):
            for value in SHORT_HEADER_SIZES:
                module = bytearray(sources[source])
                struct.pack_into('<I', module, 60, value)
                cases.append((f'header-{value:03d}-{source}', bytes(module), f'header size {value}', WHOLE_SHOW_SECONDS))
        print(f'== damaged modules, native and WebAssembly compared (seed {args.seed}, {len(cases)} modules)')
        passed = failed = 0
        statuses = {}
        for name, module, what, seconds in cases:
            data = os.path.join(work, 'data', name)
            os.makedirs(data)
            os.symlink(os.path.join(work, 'standin', 'salvek.dat'), os.path.join(data, 'salvek.dat'))
            with open(os.path.join(data, 'rof-dabb.xm'), 'wb') as f:
                f.write(module)
            status = run(native, data, os.path.join(work, 'run', name, 'native'), seconds)
            run(wasm, data, os.path.join(work, 'run', name, 'wasm'), seconds)
            diffs = differences(os.path.join(work, 'run', name, 'native'), os.path.join(work, 'run', name, 'wasm'))
            statuses[status] = statuses.get(status, 0) + 1
            if diffs:
                failed += 1
                kept = os.path.join(keep, name + '.xm')
                shutil.copyfile(os.path.join(data, 'rof-dabb.xm'), kept)
                print(f'FAIL {name} ({what}), module kept as {kept}:')
                for d in diffs:
                    print(f'  {d}')
            else:
                passed += 1
                print(f'PASS {name} ({what}): exit status {status}')
        # The damage must reach every way the show can go, or the
        # comparison proves less than it seems: modules refused, played
        # to the end of the bound, and played through.
        spread = ', '.join(f'{n} with exit status {s}' for s, n in sorted(statuses.items()))
        print(f'exit statuses: {spread}')
        for wanted in (255, 3):
            if wanted not in statuses:
                print(f'FAIL no damaged module gave exit status {wanted}: the damage is too narrow')
                failed += 1
        print(f'{passed} passed, {failed} failed')
        if not failed and not args.keep:
            shutil.rmtree(keep, ignore_errors=True)
        return 0 if failed == 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Draws Postlark's icons and logo as 16-colour XPM files, each large
drawing once more as SVG, and the pictures of the sizes trays and icon themes
ask for (16, 22, 24, 32 and twice each) as PNG files, pixel for pixel.

Run from anywhere: the files are written next to this script (the logo one
folder up). The pictures are built from a few primitives so that each size
can be tuned by hand; only the 16 classic VGA colours are used.

The SVG files are the 32 x 32 drawings (and the logo) square by square, with
crisp edges: scaled by any whole factor they stay exactly the drawing, with
no blur, and every other size comes out sharp as well.
"""
import os
import struct
import zlib

# The 16 classic colours, one XPM character each; ' ' is transparent.
PALETTE = {
    'k': '#000000', 'm': '#800000', 'g': '#008000', 'o': '#808000',
    'n': '#000080', 'p': '#800080', 't': '#008080', 's': '#C0C0C0',
    'G': '#808080', 'r': '#FF0000', 'l': '#00FF00', 'y': '#FFFF00',
    'b': '#0000FF', 'f': '#FF00FF', 'a': '#00FFFF', 'w': '#FFFFFF',
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[' '] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            for i in range(width):
                self.set(x0 + i, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def xpm(self, name):
        used = sorted({c for row in self.px for c in row})
        out = ['/* XPM */', 'static const char *const %s[] = {' % name,
               '"%d %d %d 1",' % (self.w, self.h, len(used))]
        for c in used:
            out.append('"%s c %s",' % (c, 'None' if c == ' ' else PALETTE[c]))
        rows = ['"%s"' % ''.join(r) for r in self.px]
        out.append(',\n'.join(rows))
        out.append('};')
        return '\n'.join(out) + '\n'

    def doubled(self):
        """The drawing with each pixel a 2 x 2 square: for screens with two
        pixels to a point."""
        big = Canvas(self.w * 2, self.h * 2)
        for y, row in enumerate(self.px):
            for x, c in enumerate(row):
                big.fill(2 * x, 2 * y, 2 * x + 1, 2 * y + 1, c)
        return big

    def placed(self, w, h):
        """The drawing in the middle of a larger, clear canvas."""
        big = Canvas(w, h)
        dx, dy = (w - self.w) // 2, (h - self.h) // 2
        for y, row in enumerate(self.px):
            for x, c in enumerate(row):
                big.set(x + dx, y + dy, c)
        return big

    def png(self):
        """The drawing as an 8-bit RGBA PNG: every pixel either clear or
        fully one of the palette's colours."""
        raw = b''
        for row in self.px:
            raw += b'\0'
            for c in row:
                if c == ' ':
                    raw += b'\0\0\0\0'
                else:
                    raw += bytes.fromhex(PALETTE[c][1:]) + b'\xff'

        def chunk(kind, data):
            return (struct.pack('>I', len(data)) + kind + data +
                    struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
        return (b'\x89PNG\r\n\x1a\n' +
                chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

    def runs(self):
        """The drawing as rectangles of one colour: the runs of a row, each
        joined with the same run of the rows right below it."""
        found = {}
        for y, row in enumerate(self.px):
            x = 0
            while x < self.w:
                c = row[x]
                end = x
                while end < self.w and row[end] == c:
                    end += 1
                if c != ' ':
                    key = (x, end - x, c)
                    rect = found.get(key)
                    if rect is not None and rect[1] + rect[3] == y:
                        rect[3] += 1
                    else:
                        rect = [x, y, end - x, 1, c]
                        found[key] = rect
                        yield rect
                x = end

    def svg(self, title):
        rects = list(self.runs())
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
               'viewBox="0 0 %d %d" shape-rendering="crispEdges">' % (self.w, self.h, self.w, self.h),
               '<title>%s</title>' % title]
        for x, y, w, h, c in rects:
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (x, y, w, h, PALETTE[c]))
        out.append('</svg>')
        return '\n'.join(out) + '\n'


# --- the door plate with its slot -------------------------------------------

def plate(cv, x0, y0, x1, y1, slot, screws):
    """A brass plate with a dark slot. slot = (sx0, sy0, sx1, sy1)."""
    cv.fill(x0, y0, x1, y1, 'y')
    cv.frame(x0, y0, x1, y1, 'k')
    # light from the top left: white inner edge there, olive shadow below
    cv.line(x0 + 1, y0 + 1, x1 - 1, y0 + 1, 'w')
    cv.line(x0 + 1, y0 + 1, x0 + 1, y1 - 1, 'w')
    cv.line(x0 + 1, y1 - 1, x1 - 1, y1 - 1, 'o')
    cv.line(x1 - 1, y0 + 1, x1 - 1, y1 - 1, 'o')
    sx0, sy0, sx1, sy1 = slot
    cv.fill(sx0, sy0, sx1, sy1, 'k')
    # the slot's lower lip catches the light
    cv.line(sx0, sy1 + 1, sx1, sy1 + 1, 'w')
    for (x, y) in screws:
        cv.set(x, y, 'G')


def slot32(cv):
    plate(cv, 1, 9, 30, 24, (5, 15, 26, 18), [(3, 16), (28, 16), (3, 17), (28, 17)])


# The sizes the trays ask for, drawn from the same parts as 32 x 32 but
# square by square for their own grid: a scaled drawing would blur.
def slot22(cv):
    plate(cv, 1, 6, 20, 16, (5, 10, 16, 12), [(3, 11), (18, 11)])


def slot24(cv):
    plate(cv, 1, 6, 22, 17, (5, 10, 18, 12), [(3, 11), (20, 11)])


SLOT16 = [
    "                ",
    "                ",
    "                ",
    " kkkkkkkkkkkkkk ",
    "kwyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyok",
    "kyykkkkkkkkkkyok",
    "kyykkkkkkkkkkyok",
    "kyywwwwwwwwwwyok",
    "kyyyyyyyyyyyyyok",
    "kooooooooooooook",
    " kkkkkkkkkkkkkk ",
    "                ",
    "                ",
    "                ",
    "                ",
]

# At 16 x 16 every pixel counts, so the small pictures are drawn by hand.
LETTER16 = [
    "    kkkkkkkk    ",
    "    kwwwwrrk    ",
    "    kwbbwrrk    ",
    " kkkkwwwwwwkkkk ",
    "kwyykwbbbbwkyyyk",
    "kyyykwwwwwwkyyok",
    "kyykkwbbbwwkkyok",
    "kyykkGGGGGGkkyok",
    "kyywwwwwwwwwwyok",
    "kyyyyyyyyyyyyyok",
    "kooooooooooooook",
    " kkkkkkkkkkkkkk ",
    "                ",
    "                ",
    "                ",
    "                ",
]

PROGRAM16 = [
    "kkkkkkkkkkk     ",
    "kkwwwwwwwkk     ",
    "kwkwwwwwkwk     ",
    "kwwkwwwkwwk     ",
    "kwwwkwkwwwk     ",
    "kwwwwkwwwwk     ",
    "kwwwwwwwwwk     ",
    "kkkkkkkkkkk     ",
    "          kk    ",
    "         ksk  b ",
    "     kkkkssk   b",
    "     kGksssk b b",
    "     kGksssk b b",
    "     kkkkssk   b",
    "         ksk  b ",
    "          kk    ",
]


def art(cv, rows):
    assert len(rows) == cv.h and all(len(r) == cv.w for r in rows)
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            cv.set(x, y, c)


def slot16(cv):
    art(cv, SLOT16)


def letter32(cv):
    slot32(cv)
    # the letter stands in the slot, its lower part hidden behind the plate
    cv.fill(9, 1, 22, 16, 'w')
    cv.frame(9, 1, 22, 16, 'k')
    cv.fill(18, 3, 20, 5, 'r')            # stamp
    for y in (7, 9, 11):
        cv.line(11, y, 17, y, 'b')
    cv.fill(9, 17, 22, 18, 'k')           # the slot stays dark around it
    cv.line(10, 16, 21, 16, 'G')          # the letter's edge in the slot's shade


def letter16(cv):
    art(cv, LETTER16)


def small_letter(cv, x0, x1):
    """The letter of 22 and 24 px, in the slot that starts at row 10."""
    cv.fill(x0, 1, x1, 11, 'w')
    cv.frame(x0, 1, x1, 11, 'k')
    cv.fill(x1 - 3, 2, x1 - 2, 3, 'r')    # stamp
    for y in (4, 6, 8):
        cv.line(x0 + 2, y, x0 + 4, y, 'b')
    cv.line(x0, 12, x1, 12, 'k')          # the slot stays dark around it
    cv.line(x0 + 1, 11, x1 - 1, 11, 'G')


def letter22(cv):
    slot22(cv)
    small_letter(cv, 7, 14)


def letter24(cv):
    slot24(cv)
    small_letter(cv, 8, 15)


def cross(cv, n, width):
    cv.line(0, 0, n - width, n - 1, 'r', width)
    cv.line(n - width, 0, 0, n - 1, 'r', width)


def crossed32(cv):
    slot32(cv)
    cross(cv, 32, 3)


def crossed16(cv):
    slot16(cv)
    cross(cv, 16, 2)


def crossed22(cv):
    slot22(cv)
    cross(cv, 22, 2)


def crossed24(cv):
    slot24(cv)
    cross(cv, 24, 2)


# --- the envelope with its loudspeaker --------------------------------------

def envelope(cv, x0, y0, x1, y1):
    cv.fill(x0, y0, x1, y1, 'w')
    cv.frame(x0, y0, x1, y1, 'k')
    mx = (x0 + x1) // 2
    my = y0 + (y1 - y0) * 3 // 5
    cv.line(x0, y0, mx, my, 'k')
    cv.line(x1, y0, mx + (x1 - x0) % 2, my, 'k')


def program32(cv):
    envelope(cv, 1, 4, 22, 19)
    # loudspeaker: magnet block and cone, sound waves to the right
    cv.fill(13, 20, 16, 25, 'G')
    cv.frame(13, 20, 16, 25, 'k')
    for i in range(6):
        cv.line(17 + i, 19 - i, 17 + i, 26 + i, 'n')
    cv.line(17, 19, 22, 14, 'k')
    cv.line(17, 26, 22, 31, 'k')
    cv.line(22, 14, 22, 31, 'k')
    for (x, y0, y1) in ((25, 19, 26), (28, 17, 28)):
        cv.line(x, y0, x, y1, 'b')
        cv.set(x - 1, y0 - 1, 'b')
        cv.set(x - 1, y1 + 1, 'b')


def program16(cv):
    art(cv, PROGRAM16)


def program22(cv):
    # The envelope needs no more room than at 16: its drawing, centred.
    small = Canvas(16, 16)
    program16(small)
    cv.px = small.placed(22, 22).px


def program24(cv):
    small = Canvas(16, 16)
    program16(small)
    cv.px = small.placed(24, 24).px


# --- the About page's logo: an envelope going into a slot --------------------

def logo(cv):
    plate(cv, 4, 46, 83, 82, (14, 60, 73, 67), [(9, 63), (78, 63), (9, 64), (78, 64)])
    # the envelope, tilted a little by drawing it as a skewed parallelogram
    top, bottom = 6, 62
    for y in range(top, bottom + 1):
        shift = (bottom - y) // 8
        for x in range(24 + shift, 64 + shift):
            cv.set(x, y, 'w')
        cv.set(23 + shift, y, 'k')
        cv.set(64 + shift, y, 'k')
    cv.line(23 + 7, top, 64 + 7, top, 'k')
    # flap
    cv.line(23 + 7, top, 44 + 3, 30, 'k')
    cv.line(64 + 7, top, 44 + 3, 30, 'k')
    cv.fill(56, 10, 61, 16, 'r')           # stamp
    for (x0, y) in ((33, 38), (32, 44), (31, 50)):
        cv.line(x0, y, x0 + 18, y, 'b')
    cv.fill(14, 63, 73, 67, 'k')           # the slot swallows its lower edge
    cv.line(14, 68, 73, 68, 'w')
    # motion marks above the envelope
    for x in (16, 20):
        cv.line(x, 14, x, 34, 'G')


# The SVG twins of the large drawings, by file and title.
SCALABLE = [
    ('slot.svg', 'Postlark: no mail waits', slot32),
    ('letter.svg', 'Postlark: mail waits', letter32),
    ('crossed.svg', 'Postlark: checks are off', crossed32),
    ('program.svg', 'Postlark', program32),
]

PICTURES = [
    ('slot_32', 'slot-32.xpm', 32, slot32),
    ('slot_16', 'slot-16.xpm', 16, slot16),
    ('letter_32', 'letter-32.xpm', 32, letter32),
    ('letter_16', 'letter-16.xpm', 16, letter16),
    ('crossed_32', 'crossed-32.xpm', 32, crossed32),
    ('crossed_16', 'crossed-16.xpm', 16, crossed16),
    ('program_32', 'program-32.xpm', 32, program32),
    ('program_16', 'program-16.xpm', 16, program16),
]

# The PNG pictures: (drawing, size, draw); each is written at its size and
# doubled, as <drawing>-<size>.png.
PNG_PICTURES = [
    (name, size, globals()['%s%d' % (name, size)])
    for name in ('slot', 'letter', 'crossed', 'program')
    for size in (16, 22, 24, 32)
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, file, size, draw in PICTURES:
        cv = Canvas(size, size)
        draw(cv)
        with open(os.path.join(here, file), 'w') as f:
            f.write(cv.xpm(name))
    for file, title, draw in SCALABLE:
        cv = Canvas(32, 32)
        draw(cv)
        with open(os.path.join(here, file), 'w') as f:
            f.write(cv.svg(title))
    for name, size, draw in PNG_PICTURES:
        cv = Canvas(size, size)
        draw(cv)
        for picture in (cv, cv.doubled()):
            with open(os.path.join(here, '%s-%d.png' % (name, picture.w)), 'wb') as f:
                f.write(picture.png())
    cv = Canvas(88, 87)
    logo(cv)
    with open(os.path.join(here, '..', 'logo.xpm'), 'w') as f:
        f.write(cv.xpm('logo'))
    with open(os.path.join(here, '..', 'logo.svg'), 'w') as f:
        f.write(cv.svg('Postlark'))


if __name__ == '__main__':
    main()

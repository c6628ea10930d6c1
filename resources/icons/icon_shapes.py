"""The application icon's shapes: a ball drawn in 3 x 3 Spectrum attribute
cells (each cell shades it with its own ink) and the Spectrum's rainbow
stripes across the lower right corner.

  icon_shapes.py svg          the SVG picture on stdout
  icon_shapes.py mvg <size>   ImageMagick draw commands for a size x size canvas
"""
import sys

PIXEL = 8          # one Spectrum pixel in icon units (the icon is 256 units)
CELL = 8 * PIXEL
GAP = 2
MARGIN = (256 - (3 * CELL + 2 * GAP)) // 2
BODY = '#1c1c22'
# Ink by distance from the lit corner: white, bright cyan, cyan, bright blue, blue.
INKS = ['#ffffff', '#00ffff', '#00d8d8', '#0000ff', '#0000d8']
STRIPES = ['#d80000', '#e8c800', '#00b800', '#00b8d8']
STRIPE_WIDTH = 18

rects = []  # (x, y, width, height, fill)
for row in range(3):
    for column in range(3):
        x0 = MARGIN + column * (CELL + GAP)
        y0 = MARGIN + row * (CELL + GAP)
        rects.append((x0, y0, CELL, CELL, '#000000'))
        for y in range(8):
            for x in range(8):
                cx = column * 8 + x + 0.5
                cy = row * 8 + y + 0.5
                if (cx - 12) ** 2 + (cy - 12) ** 2 < 11.2 ** 2:
                    rects.append((x0 + x * PIXEL, y0 + y * PIXEL, PIXEL, PIXEL, INKS[row + column]))

corner = [([(140, 256), (256, 140), (256, 256)], BODY)]
for i, colour in enumerate(STRIPES):
    o = 150 + i * STRIPE_WIDTH
    corner.append(([(o, 256), (o + STRIPE_WIDTH, 256), (256, o + STRIPE_WIDTH), (256, o)], colour))


def points(polygon):
    return ' '.join(f'{x},{y}' for x, y in polygon)


def svg():
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
           '<defs><clipPath id="body"><rect x="4" y="4" width="248" height="248" rx="44"/></clipPath></defs>',
           f'<rect x="4" y="4" width="248" height="248" rx="44" fill="{BODY}"/>']
    out += [f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{f}"/>' for x, y, w, h, f in rects]
    out.append('<g clip-path="url(#body)">')
    out += [f'<polygon points="{points(p)}" fill="{f}"/>' for p, f in corner]
    out.append('</g>')
    out.append('<rect x="4" y="4" width="248" height="248" rx="44" fill="none" stroke="#3a3a44" stroke-width="4"/>')
    out.append('</svg>')
    return '\n'.join(out)


def mvg(size):
    # No clip paths here: render.sh masks the corner with the body's shape.
    s = size / 256
    out = [f'affine {s:g} 0 0 {s:g} 0 0', f'fill {BODY}', 'roundrectangle 4,4 252,252 44,44']
    for x, y, w, h, f in rects:
        out += [f'fill {f}', f'rectangle {x},{y} {x + w},{y + h}']
    for p, f in corner:
        out += [f'fill {f}', f'polygon {points(p)}']
    out += ['fill none', 'stroke #3a3a44', 'stroke-width 4', 'roundrectangle 4,4 252,252 44,44']
    return '\n'.join(out)


if __name__ == '__main__':
    print(svg() if sys.argv[1] == 'svg' else mvg(int(sys.argv[2])))

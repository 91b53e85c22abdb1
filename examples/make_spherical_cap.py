#!/usr/bin/env python3
"""Writes a model file of a spherical cap of Cell2DXYZ cells: a curved epithelial sheet in space.

A honeycomb of hexagons of side 1 about the origin (the cells whose centre lies within the disc
that holds about the asked number) has its corners moved by a seeded random offset in the plane,
so some edges start short, and is laid on a sphere about the origin by the azimuthal equidistant
map, the cap spanning 60 degrees from the pole (+z). Cells run counter-clockwise seen from
outside. The cells are viscous with a background drag that holds the sheet in place, their edges
carry a line tension (stronger towards the medium), each cell keeps its area, and edges shorter
than 0.45 exchange neighbours, the new edge 0.6 long. A jitter that leaves a cell's outline,
seen in the cell's own plane, running through itself is refused (nothing is written): such a
sheet is damaged before its first step.

    examples/make_spherical_cap.py [--cells N] [--jitter J] [--seed S] [--steps N] OUT
"""
import argparse
import math
import random
import sys


def crosses(a, b, c, d):
    """Whether the segments a-b and c-d cross at one point inside both (touching does not count)."""
    def side(o, p, q):
        v = (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0])
        return (v > 0) - (v < 0)
    return side(c, d, a) * side(c, d, b) < 0 and side(a, b, c) * side(a, b, d) < 0


def outline_crosses_itself(corners):
    """Whether the outline through the corners in space, seen along its Newell normal (in the
    cell's own plane), has two sides that share no corner and cross each other."""
    n = len(corners)
    nx = ny = nz = 0.0
    for k in range(n):
        (x0, y0, z0), (x1, y1, z1) = corners[k], corners[(k + 1) % n]
        nx += (y0 - y1) * (z0 + z1)
        ny += (z0 - z1) * (x0 + x1)
        nz += (x0 - x1) * (y0 + y1)
    length = math.sqrt(nx * nx + ny * ny + nz * nz)
    if not length > 0:
        return False
    nx, ny, nz = nx / length, ny / length, nz / length
    ax = (1.0, 0.0, 0.0) if abs(nx) < 0.6 else (0.0, 1.0, 0.0)
    u = (ny * ax[2] - nz * ax[1], nz * ax[0] - nx * ax[2], nx * ax[1] - ny * ax[0])
    v = (ny * u[2] - nz * u[1], nz * u[0] - nx * u[2], nx * u[1] - ny * u[0])
    flat = [(p[0] * u[0] + p[1] * u[1] + p[2] * u[2], p[0] * v[0] + p[1] * v[1] + p[2] * v[2]) for p in corners]
    for i in range(n):
        for j in range(i + 2, n):
            if (j + 1) % n == i:
                continue
            if crosses(flat[i], flat[(i + 1) % n], flat[j], flat[(j + 1) % n]):
                return True
    return False


def cap(cells, jitter, seed):
    rng = random.Random(seed)
    disc = math.sqrt(cells * 1.5 * math.sqrt(3.0) / math.pi)
    radius = disc / (math.pi / 3.0)
    half = int(disc / 1.5) + 2
    ids = {}
    points = []
    polygons = []
    for r in range(-half, half + 1):
        for c in range(-half, half + 1):
            cx = math.sqrt(3.0) * (c + 0.5 * (r & 1))
            cy = 1.5 * r
            if math.hypot(cx, cy) > disc:
                continue
            polygon = []
            for k in range(6):
                a = math.radians(30 + 60 * k)
                key = (round((cx + math.cos(a)) * 1e4), round((cy + math.sin(a)) * 1e4))
                if key not in ids:
                    ids[key] = len(points) + 1
                    points.append((cx + math.cos(a) + rng.uniform(-jitter, jitter),
                                   cy + math.sin(a) + rng.uniform(-jitter, jitter)))
                polygon.append(ids[key])
            polygons.append(polygon)
    # Edges: the first cell walks node1 -> node2 counter-clockwise.
    edge_of = {}
    edges = []          # [a, b, cell1, cell2]
    cell_edges = []
    for i, polygon in enumerate(polygons, start=1):
        listed = []
        for k in range(len(polygon)):
            a, b = polygon[k], polygon[(k + 1) % len(polygon)]
            if (b, a) in edge_of:
                e = edge_of[(b, a)]
                edges[e - 1][3] = i
            else:
                edges.append([a, b, i, 10000001])
                e = len(edges)
                edge_of[(a, b)] = e
            listed.append(e)
        cell_edges.append(listed)
    xyz = []
    for x, y in points:
        r = math.hypot(x, y)
        theta = r / radius
        s = radius * math.sin(theta) / r if r > 0 else 0.0
        xyz.append((x * s, y * s, radius * math.cos(theta)))
    return xyz, edges, cell_edges, polygons


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--cells", type=int, default=60)
    parser.add_argument("--jitter", type=float, default=0.3)
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--steps", type=int, default=10)
    args = parser.parse_args()
    xyz, edges, cell_edges, polygons = cap(args.cells, args.jitter, args.seed)
    crossed = [i for i, polygon in enumerate(polygons, start=1)
               if outline_crosses_itself([xyz[n - 1] for n in polygon])]
    if crossed:
        sys.stderr.write("make_spherical_cap.py: --jitter %g (seed %d) leaves %d cell%s whose outline crosses itself"
                         " in its own plane: %s; nothing written to %s; try a smaller --jitter\n"
                         % (args.jitter, args.seed, len(crossed), "" if len(crossed) == 1 else "s",
                            ", ".join(str(i) for i in crossed), args.out))
        sys.exit(1)

    lines = ["Generated by examples/make_spherical_cap.py: a spherical cap of %d Cell2DXYZ cells that"
             % len(cell_edges),
             "rearranges by neighbour exchanges on its sphere under its edge tensions.",
             "BEGIN_FILE", "\tVersion\t2", "\tDimension\tXYZ", "", "BEGIN_BLOCK", "", "BEGIN_NODES"]
    for i, (x, y, z) in enumerate(xyz, start=1):
        lines.append("%d\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g" % (i, x, y, z, x, y, z))
    lines += ["", "BEGIN_ALLEDGES"]
    for i, (a, b, c1, c2) in enumerate(edges, start=1):
        lines.append("%d\tEdge2DXYZ\t%d\t%d\t%d\t%d\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID %d"
                     % (i, a, b, c1, c2, i))
    lines += ["", "BEGIN_ELEMENTS"]
    for i, listed in enumerate(cell_edges, start=1):
        lines.append("%d\tCell2DXYZ\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0" % i)
        lines.append("\tEdges\t" + "\t".join(str(e) for e in listed))
    lines += ["", "BEGIN_MATERIALS", "VICell\t1\t0.3", "",
              "BEGIN_ELEMENT_CONTROLS",
              "CellControl\tPlaneStress\t0\t0.45\t0.6\tVolumeConstraint\t1\tBackgroundStiffness\t0.2",
              "Normal\tMedium", "0.5\t1", "\t0", "",
              "BEGIN_CONTROLS", "StepSize\t0.1", "NumberSteps\t%d" % args.steps,
              "OutputEvery\t%d" % args.steps, "RandomSeed\t777", ""]
    with open(args.out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Face crossings of 3-D foam model files, measured apart from the engine's own check (numpy only).
Usage: scripts/foam-face-crossings.py model.txt [snapshot.txt ...] (run with a python that has numpy;
write snapshots every step with OutputEvery 1 to follow a run).
Each face is its fan of triangles around its centre node, a three-sided face too (the engine's
cells are built of those fans: a triangle's centre node moves off its plane like any other's,
and a check taking the triangle flat misses the crossings it makes). Two faces cross where an edge of a
triangle of one passes through the interior of a triangle of the other (edges touching a vertex of
the other triangle are left out). Depth of a crossing triangle pair: how far either passes
through the other, over it: of the part of one triangle on the far side of the other's plane (the
side where it has less) that lies within the other's outline seen along its normal, the point
farthest from that plane; the smaller of the two (a triangle that only nicks the other is
parted from it by that small move, though the other, cut across, reaches far past it on both
sides). How far a crossing triangle's corners lie beyond the other's plane wherever they are
says more: two large fan triangles that meet at a corner and graze each other near it have
corners far beyond each other's planes, out past the other triangle.
Prints: file, mean edge length, deepest depth / mean edge, the face pair, number of face pairs."""
import sys
import numpy as np


def read(path):
    nodes, edges, faces, cells = {}, {}, {}, {}
    sec = None
    lines = open(path).read().split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith('BEGIN_'):
            sec = line[6:]
        elif line.startswith('END_'):
            sec = None
        w = line.split()
        if len(w) >= 2 and sec == 'NODES':
            try:
                nodes[int(w[0])] = (float(w[1]), float(w[2]), float(w[3]))
            except ValueError:
                pass
        elif len(w) >= 2 and sec == 'ALLEDGES' and w[1] == 'Edge3D':
            edges[int(w[0])] = (int(w[2]), int(w[3]))
        elif len(w) >= 2 and sec == 'ALLFACES' and w[1] == 'Face':
            c = int(w[w.index('CentrenodeID') + 1]) if 'CentrenodeID' in w else None
            i += 1
            el = [int(x) for x in lines[i].split()[1:]]
            faces[int(w[0])] = (int(w[2]), int(w[3]), c, el)
        i += 1
    return nodes, edges, faces


def loop(el, edges):
    a, b = edges[el[0]]
    if len(el) > 1 and b not in edges[el[1]]:
        a, b = b, a
    order = [a, b]
    for e in el[1:-1]:
        p, q = edges[e]
        order.append(q if p == order[-1] else p)
    return order


def seg_tri(P, Q, A, B, C, eps=1e-12):
    """vectorised: does segment PQ pass through triangle ABC's interior? returns bool array"""
    e1 = B - A
    e2 = C - A
    d = Q - P
    h = np.cross(d, e2)
    a = np.einsum('ij,ij->i', e1, h)
    ok = np.abs(a) > 1e-14 * (np.linalg.norm(e1, axis=1) * np.linalg.norm(e2, axis=1) * np.linalg.norm(d, axis=1) + 1e-300)
    f = np.where(ok, 1.0 / np.where(ok, a, 1.0), 0.0)
    s = P - A
    u = f * np.einsum('ij,ij->i', s, h)
    qv = np.cross(s, e1)
    v = f * np.einsum('ij,ij->i', d, qv)
    t = f * np.einsum('ij,ij->i', e2, qv)
    return ok & (u > eps) & (v > eps) & (u + v < 1 - eps) & (t > eps) & (t < 1 - eps)


def clip(polygon, normal, offset):
    """The part of the polygon (a list of points) where normal . x >= offset."""
    out = []
    for k in range(len(polygon)):
        p, q = polygon[k], polygon[(k + 1) % len(polygon)]
        sp, sq = normal @ p - offset, normal @ q - offset
        if sp >= 0:
            out.append(p)
        if (sp >= 0) != (sq >= 0):
            out.append(p + (q - p) * (sp / (sp - sq)))
    return out


def poke(A, B):
    """How far triangle A passes through triangle B (3 x 3 arrays of corners): on each side of
    B's plane, the part of A there that lies over B, and its farthest point from the plane; the
    smaller side is the one that passes through."""
    n = np.cross(B[1] - B[0], B[2] - B[0])
    if not np.linalg.norm(n) > 0:
        return 0.0
    n = n / np.linalg.norm(n)
    sides = []
    for sign in (1.0, -1.0):
        part = clip(list(A), sign * n, sign * (n @ B[0]))
        for k in range(3):
            if not part:
                break
            inward = np.cross(n, B[(k + 1) % 3] - B[k])
            if inward @ (B[(k + 2) % 3] - B[k]) < 0:
                inward = -inward
            inward = inward / np.linalg.norm(inward)
            part = clip(part, inward, inward @ B[k])
        sides.append(max([sign * (n @ (p - B[0])) for p in part], default=0.0))
    return min(sides)


def check(path):
    nodes, edges, faces = read(path)
    lens = [np.linalg.norm(np.subtract(nodes[a], nodes[b])) for a, b in edges.values() if a in nodes and b in nodes]
    mean = float(np.mean(lens))
    tris = []  # (face, i0,i1,i2)
    for fid, (c1, c2, cn, el) in faces.items():
        lp = loop(el, edges)
        if cn is None or cn not in nodes:
            tris.append((fid, lp[0], lp[1], lp[2]))
        else:
            for k in range(len(lp)):
                tris.append((fid, cn, lp[k], lp[(k + 1) % len(lp)]))
    T = np.array(tris)
    X = np.array([[nodes[T[j, k]] for k in (1, 2, 3)] for j in range(len(T))])  # (n,3,3)
    lo = X.min(axis=1)
    hi = X.max(axis=1)
    n = len(T)
    I, J = np.triu_indices(n, 1)
    m = (T[I, 0] != T[J, 0]) & np.all(lo[I] <= hi[J], axis=1) & np.all(lo[J] <= hi[I], axis=1)
    I, J = I[m], J[m]
    hit = np.zeros(len(I), bool)
    for (A, Bt) in ((I, J), (J, I)):
        for (p, q) in ((1, 2), (2, 3), (3, 1)):
            P = X[A, p - 1]
            Q = X[A, q - 1]
            # skip an edge that touches a vertex of the other triangle
            touch = np.zeros(len(A), bool)
            for k in (1, 2, 3):
                touch |= (T[A, p] == T[Bt, k]) | (T[A, q] == T[Bt, k])
            r = seg_tri(P, Q, X[Bt, 0], X[Bt, 1], X[Bt, 2])
            hit |= r & ~touch
    I, J = I[hit], J[hit]

    depth = np.array([min(poke(X[i], X[j]), poke(X[j], X[i])) for i, j in zip(I, J)])
    pairs = {}
    for a, b, dd in zip(T[I, 0], T[J, 0], depth):
        key = (min(a, b), max(a, b))
        pairs[key] = max(pairs.get(key, 0.0), dd)
    worst = max(pairs.items(), key=lambda kv: kv[1]) if pairs else ((None, None), 0.0)
    return mean, worst[1] / mean, worst[0], len(pairs), pairs


if __name__ == '__main__':
    for p in sys.argv[1:]:
        mean, rel, pair, count, pairs = check(p)
        print(f"{p}\tmean {mean:.4g}\tdeepest {rel:.4g}\tfaces {pair}\tpairs {count}", flush=True)

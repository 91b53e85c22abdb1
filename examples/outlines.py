"""Whether the outline of a cell the example generators lay out runs through itself: a corner
jittered past the cell's far side leaves a tissue damaged before its first step."""

import math


def segments_cross(a, b, c, d):
    """Whether the segments a-b and c-d cross at one point inside both. Segments that only touch
    (an end on the other segment, a shared end) or lie along one line do not count."""
    def side(o, p, q):
        v = (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0])
        return (v > 0) - (v < 0)
    return side(c, d, a) * side(c, d, b) < 0 and side(a, b, c) * side(a, b, d) < 0


def in_own_plane(corners):
    """The corners (x, y, z) of a cell in space seen along the cell's Newell normal, as (u, v)
    in the plane across it; None for corners that give no normal."""
    n = len(corners)
    nx = ny = nz = 0.0
    for k in range(n):
        (x0, y0, z0), (x1, y1, z1) = corners[k], corners[(k + 1) % n]
        nx += (y0 - y1) * (z0 + z1)
        ny += (z0 - z1) * (x0 + x1)
        nz += (x0 - x1) * (y0 + y1)
    length = math.sqrt(nx * nx + ny * ny + nz * nz)
    if not length > 0:
        return None
    nx, ny, nz = nx / length, ny / length, nz / length
    # Any direction across the normal, then the third axis of the frame.
    ax = (1.0, 0.0, 0.0) if abs(nx) < 0.6 else (0.0, 1.0, 0.0)
    u = (ny * ax[2] - nz * ax[1], nz * ax[0] - nx * ax[2], nx * ax[1] - ny * ax[0])
    length = math.sqrt(sum(c * c for c in u))
    u = tuple(c / length for c in u)
    v = (ny * u[2] - nz * u[1], nz * u[0] - nx * u[2], nx * u[1] - ny * u[0])
    return [(p[0] * u[0] + p[1] * u[1] + p[2] * u[2], p[0] * v[0] + p[1] * v[1] + p[2] * v[2]) for p in corners]


def crosses_itself(corners):
    """Whether two sides of the closed polygon through the corners, (x, y) or (x, y, z) (seen
    then in its own plane), that share no corner cross each other."""
    if corners and len(corners[0]) == 3:
        corners = in_own_plane(corners)
        if corners is None:
            return False
    n = len(corners)
    for i in range(n):
        for j in range(i + 2, n):
            if (j + 1) % n == i:
                continue   # the side before i shares its corner
            if segments_cross(corners[i], corners[(i + 1) % n], corners[j], corners[(j + 1) % n]):
                return True
    return False


def refuse_crossed(script, polygons, corner, jitter, seed, out, where=""):
    """Ends the script with a message on standard error and status 1, having written nothing,
    when the outline of any of the polygons (cell i + 1 the node ids polygons[i]; corner(id) its
    coordinates) crosses itself."""
    crossed = [i for i, ids in enumerate(polygons, start=1) if crosses_itself([corner(n) for n in ids])]
    if not crossed:
        return
    raise SystemExit("%s: --jitter %g (seed %d) leaves %d cell%s whose outline crosses itself%s: %s;"
                     " nothing written to %s; try a smaller --jitter"
                     % (script, jitter, seed, len(crossed), "" if len(crossed) == 1 else "s", where,
                        ", ".join(str(i) for i in crossed), out))

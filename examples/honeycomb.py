"""The honeycomb of regular hexagons that the example generators lay out as Cell2D tissues."""

import math


def build(columns, rows, side, outside=10000001):
    """The nodes, edges and cells of a honeycomb of columns x rows regular hexagons (pointy
    top) of the given side, row j shifted by half a hexagon when j is odd. Nodes and edges are
    numbered by first appearance; every cell walks its edges counter-clockwise, an edge's
    first cell walking it node1 -> node2 and its second cell (or the outside) the other way.
    Returns (coords, edge_rows, cells): coords[id - 1] = (x, y); edge_rows[id - 1] =
    [node1, node2, cell1, cell2]; cells = [(cell id, [edge ids], area)]."""
    nodes = {}        # rounded (x, y) -> id
    coords = []       # id - 1 -> (x, y)
    edges = {}        # (smaller node, larger node) -> edge id
    edge_rows = []    # edge id - 1 -> [n1, n2, cell1, cell2]
    cells = []        # (cell id, [edge ids], area)

    def node_at(x, y):
        key = (round(x, 6), round(y, 6))
        if key not in nodes:
            coords.append((x, y))
            nodes[key] = len(coords)
        return nodes[key]

    h = math.sqrt(3.0) * side
    for j in range(rows):
        for i in range(columns):
            cx = h * (i + 0.5 * (j % 2))
            cy = 1.5 * side * j
            corners = [node_at(cx + side * math.cos(math.radians(30 + 60 * k)),
                               cy + side * math.sin(math.radians(30 + 60 * k))) for k in range(6)]
            cell_id = len(cells) + 1
            cell_edges = []
            for k in range(6):
                a, b = corners[k], corners[(k + 1) % 6]   # counter-clockwise walk
                key = (min(a, b), max(a, b))
                if key in edges:
                    eid = edges[key]
                    edge_rows[eid - 1][3] = cell_id       # the neighbour walks it b -> a
                else:
                    edge_rows.append([a, b, cell_id, outside])
                    eid = len(edge_rows)
                    edges[key] = eid
                cell_edges.append(eid)
            cells.append((cell_id, cell_edges, 1.5 * math.sqrt(3.0) * side * side))
    return coords, edge_rows, cells

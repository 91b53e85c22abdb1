#pragma once

class CMekonData;

// Removes the ragged layer of a segmented-image mesh before the inference: every Cell2D with
// a node on the tissue boundary whose neighbours (across its edges, periodic sides not
// followed) all have a boundary node too, or that has no neighbour. The marked cells are
// decided first and deleted together: their edges take the outside in their place, edges
// left between the outside and the outside and nodes no cell uses go, and the nodes' edge
// slots are rebuilt. Returns the number of cells deleted.
int PruneBoundaryCells(CMekonData& model);

#pragma once

class CMekonData;

// The tonus of an edge pulls its two ends along the edge as it stands at the start of a step,
// while the cells' drag holds them over the whole step: a step much longer than the time in
// which the drag lets the tonus turn a short edge overshoots, and every step then throws the
// junctions further back and forth than the last (a patch of 10-unit squares under a tonus of
// 1000, step 1, grew such a mode some 45 times a step until it blew up at step 12).
//
// The longest time step at which no junction of the plane tissue can overshoot so: for each node,
// the drag of its cells against its neighbours (the smallest over x and y of each cell's
// polygon drag, shape-dependent as a run builds it, summed over the node's cells) over the
// stiffness the tonus of its edges gives it across them (2 |T| / L per edge), the smallest of
// these over the nodes. That is half the step at which the stiffest such mode stops decaying
// (a margin for what the estimate leaves out). The tonus is each edge's base tonus from its
// cells' types (the control's table), without run-time factors (special actions, polarisation,
// random variation). +infinity when nothing limits the step (no tonus, no Cell2D cells, not XY).
//
// Changes nothing the model keeps: the cells' node lists and the nodes' edge look-up it needs are
// built for the estimate and given back as they were.
//
// `limit`, when given, receives the node whose ratio is the smallest and, of its edges, the one
// whose tonus stiffens it most (id, tonus, length); 0 ids when nothing limits the step.
struct SteadyTonusLimit {
    int node = 0;
    int edge = 0;
    double tonus = 0.0;
    double length = 0.0;
};
double SteadyTonusStep(CMekonData& model, SteadyTonusLimit* limit = nullptr);

#pragma once

#include <filesystem>
#include <string>

class CommandRegistry;

// Binds the document's model tool commands ("Convert Cell2D to Cell3D (Extrude)") to their
// handlers; each is enabled while the document's current entry holds an engine model.
void BindModelToolCommands(CommandRegistry& registry);

// The B-spline sampling check of the Help menu's "Test": an open uniform cubic B-spline through
// 22 fixed control points sampled at 200 points of equal arc length. The text holds one line
// "x<tab>y" per control point, an empty line, and one such line per sample.
std::string BSplineTestText();
// Where "Test" writes that text: "bspline2.xls" in the user's data folder.
std::filesystem::path BSplineTestPath();

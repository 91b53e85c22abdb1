#pragma once

#include <QString>
#include <optional>

class QLabel;
class QWidget;

// Helpers the small prompt forms share: numbers as the user types them, and the line that
// says why OK was refused.

// "%g"-like text of a number, without needless digits ("0.5", "12", "1e-07").
QString FormatNumber(double value);
// A real number written in the C locale, surrounding blanks allowed; nullopt otherwise
// (also for "nan" and infinities, which no prompt wants).
std::optional<double> ParseNumber(const QString& text);
// A whole number 0 .. 4294967295; nullopt otherwise.
std::optional<unsigned> ParseUnsigned(const QString& text);
// Makes the window at least as wide as its title needs in a title bar beside the bar's buttons,
// so that a small dialog's title is not cut.
void FitWidthToTitle(QWidget& window);
// A hidden red label for a refusal.
QLabel* ComplaintLabel(QWidget* parent);
void ShowComplaint(QLabel* label, const QString& text);

/*
 * Turns numbers into text and back for the forms, giving nullopt for unusable text, and makes and
 * fills the label that shows a refusal.
 */
#include "app/ui/FormText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cmath>

QString FormatNumber(double value) { return QString::number(value, 'g', 15); }

std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<unsigned> ParseUnsigned(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('+') || trimmed.startsWith('-')) return std::nullopt;
    bool ok = false;
    const qulonglong value = trimmed.toULongLong(&ok, 10);
    // Compared at 64 bits, because the cast below would turn 4294967296 into 0.
    if (!ok || value > 4294967295ULL) return std::nullopt;
    return static_cast<unsigned>(value);
}

QLabel* ComplaintLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet("color: #b00000;");
    label->setVisible(false);
    return label;
}

void ShowComplaint(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(true);
}

void FitWidthToTitle(QWidget& window) {
    // The title bar's icon and its three buttons take about four bar heights.
    const int bar = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 24);
    const int needed = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(window.windowTitle()) +
                       4 * bar + 24;
    // The minimum width is never lowered: with 300 set and 260 needed it stays at 300. The title
    // must be set before the call.
    window.setMinimumWidth(std::max(window.minimumWidth(), needed));
}

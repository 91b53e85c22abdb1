#include "app/ui/FormText.h"

#include <QLabel>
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

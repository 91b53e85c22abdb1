/*
 * Keeps an editable combo box showing a recent-texts list by rebuilding all its items from m_list
 * after each accepted text.
 */
#include "app/ui/CSmartComboBox.h"

#include <QSignalBlocker>

CSmartComboBox::CSmartComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);   // typed texts go through AddString
}

int CSmartComboBox::AddString(const std::string& text) {
    if (m_list.Add(text) < 0) return -1;
    // Refilling would otherwise send index and text change signals along the way.
    const QSignalBlocker quiet(this);
    clear();
    for (const std::string& entry : m_list.Entries()) addItem(QString::fromStdString(entry));
    setCurrentIndex(0);
    return 0;
}

std::vector<std::string> CSmartComboBox::Strings() const {
    std::vector<std::string> texts;
    for (int i = 0; i < count(); ++i) texts.push_back(itemText(i).toStdString());
    return texts;
}

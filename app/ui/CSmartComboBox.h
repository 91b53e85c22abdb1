#pragma once

#include <QComboBox>
#include <string>

#include "app/MostRecentList.h"

// An editable combo box whose list is a most-recently-used list: each text once, newest
// first, at most m_nMaxStrings of them (the zoom box of the zoom toolbar).
class CSmartComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CSmartComboBox(QWidget* parent = nullptr);

    // Puts text at the top of the list (moving it there when it is in the list already,
    // dropping the oldest entry when the list is full); returns 0, or -1 for an empty text.
    int AddString(const std::string& text);

    // The list's texts, top first.
    std::vector<std::string> Strings() const;

private:
    MostRecentList m_list{10};   // most entries the list holds: 10
};

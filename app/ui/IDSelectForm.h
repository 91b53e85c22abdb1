#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

// The form of IDSelectDlg: a drop-down list of the ids, the first shown.
class IDSelectForm : public QDialog {
    Q_OBJECT
public:
    IDSelectForm(const std::string& title, const std::vector<int>& ids, QWidget* parent = nullptr);

    // The id shown in the list; nullopt when the list is empty.
    std::optional<int> Selected() const;
    QComboBox* List() const { return m_list; }

private:
    QComboBox* m_list = nullptr;
};

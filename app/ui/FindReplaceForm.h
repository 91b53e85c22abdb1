#pragma once

#include <QWidget>
#include <functional>

#include "app/CFindReplaceDlg.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The thin form of CFindReplaceDlg, a modeless tool window: "From" and "To" over the buttons
// "Find Next", "Replace", "Repalce All", "OK" and "Cancel". Ids that are not whole numbers of 0
// or more are refused with a line saying so, and nothing is replaced.
class FindReplaceForm : public QWidget {
    Q_OBJECT
public:
    // `activeDocument`: the document the replacement goes to (null when none is open).
    FindReplaceForm(std::function<CKorvoDoc*()> activeDocument, QWidget* parent = nullptr);

    const CFindReplaceDlg& Record() const { return m_record; }
    QLineEdit* FromEdit() const { return m_from; }
    QLineEdit* ToEdit() const { return m_to; }
    QPushButton* Button(const QString& text) const;
    QString Complaint() const;

    // "Repalce All": the number of models changed, or -1 when refused (bad ids, no document).
    int OnReplaceAll();
    // "Replace": the current model alone. CKorvoDoc::ReplaceCellIDs's result, or -3 when
    // refused (bad ids, no document); a refusal or failure is shown in the complaint line.
    int OnReplace();

private:
    bool TakeIds();

    CFindReplaceDlg m_record;
    std::function<CKorvoDoc*()> m_activeDocument;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLabel* m_complaint = nullptr;
    QLabel* m_result = nullptr;
};

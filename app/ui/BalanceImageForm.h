#pragma once

#include <QDialog>

#include "app/CBalanceImageDlg.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace korvo {
class Prompts;
}

// The form of "Image Balance": a slider and an edit for each of brightness, contrast and
// gamma; every change is applied to the image at once (from its unchanged copy). "Cancel"
// (or closing the window) puts the pixels back; "Apply To All" balances the other images of
// the document and closes as "OK".
class BalanceImageForm : public QDialog {
    Q_OBJECT
public:
    BalanceImageForm(CBalanceImageDlg& record, korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);

    // 0 brightness, 1 contrast, 2 gamma.
    QSlider* Slider(int which) const { return m_sliders[which]; }
    QLineEdit* Edit(int which) const { return m_edits[which]; }
    QButtonGroup* ApplyTo() const { return m_applyTo; }
    QPushButton* ApplyToAllButton() const { return m_applyToAll; }

    // A slider let go at its position, or an edit left.
    void SliderReleased(int which);
    void EditLeft(int which);
    void reject() override;
    QString Complaint() const;

private:
    unsigned& Value(int which);
    void Show();

    CBalanceImageDlg& m_record;
    korvo::Prompts* m_prompts;
    QSlider* m_sliders[3] = {};
    QLineEdit* m_edits[3] = {};
    QButtonGroup* m_applyTo = nullptr;
    QPushButton* m_applyToAll = nullptr;
    QLabel* m_complaint = nullptr;
};

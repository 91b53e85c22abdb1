#pragma once

#include <QToolBar>

class CSmartComboBox;

// A toolbar that carries a combo box in the place of one of its buttons (the zoom box of the
// zoom toolbar). The combo box's choices travel on as the toolbar's comboActivated signal.
class CToolBarWithCombo : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBarWithCombo(const QString& title, QWidget* parent = nullptr);

    // Puts a new combo box of `width` pixels, whose drop-down list is about `dropHeight`
    // pixels high, in the place of the button at `index` (that button leaves the toolbar);
    // `id` is the command id the combo box reports under. Null when there is no button at
    // `index` or a combo box was made already.
    CSmartComboBox* CreateComboBox(int index, int id, int width, int dropHeight);

    CSmartComboBox* Combo() const { return m_wndCombo; }
    int ComboId() const { return m_comboId; }

signals:
    // The user picked an entry or typed a text and pressed Enter.
    void comboActivated(int id, const QString& text);

private:
    CSmartComboBox* m_wndCombo = nullptr;
    int m_comboId = 0;
};

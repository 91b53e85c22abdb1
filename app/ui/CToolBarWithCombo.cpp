/*
 * Replaces one toolbar button with a combo box, once per toolbar, and passes on the text the user
 * activates together with the stored id.
 */
#include "app/ui/CToolBarWithCombo.h"

#include <algorithm>

#include <QLineEdit>

#include "app/ui/CSmartComboBox.h"

CToolBarWithCombo::CToolBarWithCombo(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

CSmartComboBox* CToolBarWithCombo::CreateComboBox(int index, int id, int width, int dropHeight) {
    const QList<QAction*> buttons = actions();
    if (m_wndCombo || index < 0 || index >= buttons.size()) return nullptr;
    QAction* replaced = buttons[index];
    m_wndCombo = new CSmartComboBox(this);
    m_wndCombo->setFixedWidth(width);
    const int rowHeight = std::max(1, m_wndCombo->fontMetrics().height() + 4);
    m_wndCombo->setMaxVisibleItems(std::max(1, dropHeight / rowHeight));
    // The combo box goes in before the old button, so that button must still be in the toolbar
    // here and can leave only afterwards.
    insertWidget(replaced, m_wndCombo);
    removeAction(replaced);
    m_comboId = id;
    connect(m_wndCombo, &QComboBox::textActivated, this,
            [this](const QString& text) { emit comboActivated(m_comboId, text); });
    return m_wndCombo;
}

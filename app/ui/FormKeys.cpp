#include "app/ui/FormKeys.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Watches the form itself: the keys reach it when the widget with the focus has not used
// them (a line edit, a check box, a spin box, a list pass Enter and Escape on).
class FormKeyFilter : public QObject {
public:
    explicit FormKeyFilter(QWidget& form) : QObject(&form), m_form(form) {}

    std::function<void()> m_enter;
    std::function<void()> m_escape;
    QPointer<QAbstractButton> m_shown;

    // Push buttons of a dialog press themselves on Enter when they have the focus ("auto
    // default"); only the main one may. Buttons added after the form was built are caught
    // when it shows.
    void TameButtons() {
        for (QPushButton* button : m_form.findChildren<QPushButton*>()) {
            if (button->window() != &m_form) continue;
            button->setAutoDefault(false);
            if (button->isDefault() && button != m_shown.data()) button->setDefault(false);
        }
        if (auto* main = qobject_cast<QPushButton*>(m_shown.data())) main->setDefault(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_form) return false;
        if (event->type() == QEvent::Show || event->type() == QEvent::Polish) {
            TameButtons();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier) return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            key->accept();
            if (m_enter) m_enter();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            key->accept();
            if (m_escape) {
                m_escape();
            } else if (auto* dialog = qobject_cast<QDialog*>(&m_form)) {
                dialog->reject();
            } else {
                m_form.close();
            }
            return true;
        }
        return false;
    }

private:
    QWidget& m_form;
};

FormKeyFilter& FilterOf(QWidget& form) {
    for (QObject* child : form.children())
        if (auto* filter = dynamic_cast<FormKeyFilter*>(child)) return *filter;
    auto* filter = new FormKeyFilter(form);
    form.installEventFilter(filter);
    return *filter;
}

}  // namespace

void SetFormKeys(QWidget& form, QAbstractButton* main) {
    QPointer<QAbstractButton> guarded(main);
    SetFormKeys(
        form,
        [guarded] {
            // A greyed or hidden main button is not pressed by a key either.
            if (guarded && guarded->isEnabled() && guarded->isVisibleTo(guarded->window())) guarded->click();
        },
        main);
}

void SetFormKeys(QWidget& form, std::function<void()> enter, QAbstractButton* shown) {
    FormKeyFilter& filter = FilterOf(form);
    filter.m_enter = std::move(enter);
    filter.m_shown = shown;
    filter.TameButtons();
}

void SetFormEscape(QWidget& form, std::function<void()> escape) { FilterOf(form).m_escape = std::move(escape); }

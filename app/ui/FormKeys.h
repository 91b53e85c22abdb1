#pragma once

#include <functional>

#include <QPushButton>

class QAbstractButton;
class QWidget;

// Enter and Escape, the same in every dialog and tool window of the program.
//
// Enter (the main key and the keypad's) does what the form's main button does (OK, Generate,
// Apply, Update), wherever the focus is inside the form; a text that takes new lines keeps
// them, an open list or a cell being edited takes the key first. Escape does what the form's
// Cancel does: a dialog is rejected (its reject() runs, so a form that undoes its live
// changes on Cancel undoes them), a tool window is closed. No other push button is ever
// pressed by Enter, so a focused "Cancel" or "Browse" is pressed by Space only; the main
// button is shown as the default one.
//
// A form without a main button (a tool window of many equal commands) passes null: Enter
// then does nothing rather than press whichever button has the focus.
void SetFormKeys(QWidget& form, QAbstractButton* main);
// Enter runs `enter` (a dialog whose Enter does more than one button does, or whose main
// button is not shown); `shown` (may be null) is the button drawn as the default.
void SetFormKeys(QWidget& form, std::function<void()> enter, QAbstractButton* shown = nullptr);
// The Escape of the form when it is not the usual one (a dialog's reject, a window's close).
void SetFormEscape(QWidget& form, std::function<void()> escape);

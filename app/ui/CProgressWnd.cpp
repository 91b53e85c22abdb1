/*
 * Draws a progress window and turns the user's Cancel, Esc or close into a flag in the
 * ProgressState. The window and its bar read the same state object by reference, so a state passed
 * in must outlive them. Refresh copies caption and text out of the state and schedules a repaint,
 * and the bar takes its fraction and remaining time while painting. Nothing is interrupted by a
 * cancel: the working loop has to pump events and then look at Cancelled().
 */
#include "app/ui/CProgressWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/Profile.h"

TProgressTimeToComplete::TProgressTimeToComplete(const ProgressState& state, bool smooth, QWidget* parent)
    : QWidget(parent), m_state(state), m_smooth(smooth) {
    setMinimumHeight(20);
}

void TProgressTimeToComplete::paintEvent(QPaintEvent*) {
    // Qt paints widgets double-buffered: no flicker without a memory device context.
    QPainter painter(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    painter.fillRect(r, pal.color(QPalette::Base));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    // Fraction() reports this stored value, so it is the fraction last painted, which can lag
    // behind the state.
    m_fraction = m_state.Fraction();
    const int filled = static_cast<int>(r.width() * m_fraction);
    const QColor highlight = pal.color(QPalette::Highlight);
    if (m_smooth) {
        painter.fillRect(QRect(0, 0, filled, r.height()), highlight);
    } else {
        // Adding 0.9 shows the first block early and the last one only near the end: 0.01 gives
        // 1.08, so 1 block; 0.5 gives 9.9, so 9; 1.0 gives 18.9, so 18.
        const int blocks = static_cast<int>(m_fraction * 18 + 0.9);
        const int size = std::max(1, (r.width() - 18) / 18);
        for (int i = 0; i < blocks; ++i) painter.fillRect(QRect(i * (size + 2), 1, size, r.height() - 2), highlight);
    }
    const QString text = QString::fromStdString(m_state.RemainingText(m_state.ElapsedSeconds()));
    if (text.isEmpty()) return;
    painter.setPen(pal.color(QPalette::WindowText));
    painter.drawText(r, Qt::AlignCenter, text);
    // The second drawing of the same text is clipped to the filled width, so a letter that
    // straddles the edge changes colour in the middle.
    painter.setClipRect(QRect(0, 0, filled, r.height()));
    painter.setPen(pal.color(QPalette::HighlightedText));
    painter.drawText(r, Qt::AlignCenter, text);
}

CProgressWnd::CProgressWnd(QWidget* parent, const QString& title, ProgressState& state, korvo::Profile* profile,
                           bool smooth)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_state(state), m_profile(profile), m_title(title) {
    Build(smooth);
}

// m_ownState is declared before m_state and so is built first; swapping the members would bind the
// reference through a null pointer.
CProgressWnd::CProgressWnd(QWidget* parent, const QString& title, korvo::Profile* profile, bool smooth)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_ownState(std::make_unique<ProgressState>()),
      m_state(*m_ownState),
      m_profile(profile),
      m_title(title) {
    Build(smooth);
}

CProgressWnd::~CProgressWnd() { SavePosition(); }

void CProgressWnd::Build(bool smooth) {
    setWindowTitle(m_title);
    setObjectName("ProgressWindow");
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(false);
    m_text->setMinimumHeight(m_text->fontMetrics().height() * 4);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_bar = new TProgressTimeToComplete(m_state, smooth, this);
    m_cancel = new QPushButton(tr(" Cancel "), this);
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    resize(390, 130);
    // Centring uses the window's width and height, so the resize has to come first.
    RestorePosition();
    Refresh();
    show();
}

void CProgressWnd::RestorePosition() {
    if (!m_profile) return;
    // -1 stands for a missing entry, and a negative saved coordinate is likewise treated as none.
    const int x = m_profile->GetInt("Settings", "X", -1), y = m_profile->GetInt("Settings", "Y", -1);
    if (x >= 0 && y >= 0 && QGuiApplication::screenAt(QPoint(x, y))) {
        move(x, y);
        return;
    }
    // A saved place off every screen (or none saved): centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void CProgressWnd::SavePosition() {
    if (!m_profile) return;
    m_profile->WriteInt("Settings", "X", pos().x());
    m_profile->WriteInt("Settings", "Y", pos().y());
}

void CProgressWnd::BeginModal() {
    setWindowModality(Qt::ApplicationModal);
    // Qt applies a changed modality only when a window is shown anew, and Build has already shown
    // this one.
    hide();
    show();
}

void CProgressWnd::Refresh() {
    const int percent = m_state.Percent();
    // m_percent starts at -1, so the first refresh at 0% still sets the caption.
    if (percent != m_percent) {
        m_percent = percent;
        setWindowTitle(QString::fromStdString(m_state.Caption(m_title.toStdString())));
    }
    const QString text = QString::fromStdString(m_state.Text());
    if (text != m_text->text()) m_text->setText(text);
    m_bar->update();
}

void CProgressWnd::Pump() {
    Refresh();
    QApplication::processEvents();
    // Taken after the events have run, and once only: clearing the name stops later pumps from
    // saving again.
    if (!m_picture.isEmpty() && m_state.Pos() > m_state.Lower()) {
        grab().save(m_picture);
        m_picture.clear();
    }
}

void CProgressWnd::SetRange(int lower, int upper, int step) { m_state.SetRange(lower, upper, step); }

int CProgressWnd::SetPos(int pos) {
    // A hidden window comes back with the next position, but not after a cancel, which hid it on
    // purpose.
    if (!isVisible() && !Cancelled()) show();
    const int previous = m_state.SetPos(pos);
    Refresh();
    return previous;
}

int CProgressWnd::Step() {
    if (!isVisible() && !Cancelled()) show();
    const int previous = m_state.Pos();
    m_state.Step();
    Refresh();
    return previous;
}

void CProgressWnd::SetText(const QString& text) {
    m_state.SetText(text.toStdString());
    Refresh();
}

// The Esc setting stays in force after the call, until the next call changes it.
void CProgressWnd::PumpMessages(bool cancelOnEscape) {
    m_cancelOnEscape = cancelOnEscape;
    Refresh();
    QApplication::processEvents();
}

QString CProgressWnd::TextShown() const { return m_text->text(); }

void CProgressWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_cancelOnEscape) {
        OnCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CProgressWnd::closeEvent(QCloseEvent* event) {
    // Closing the window is a Cancel; the owner's loop destroys it.
    OnCancel();
    // Ignoring the event keeps Qt from closing the window itself; OnCancel has already hidden it.
    event->ignore();
}

void CProgressWnd::OnCancel() {
    SavePosition();
    m_state.Cancel();
    hide();
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) main->activateWindow();
}

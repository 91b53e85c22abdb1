#pragma once

#include <QPushButton>
#include <cstdint>

// The colour set a colour button carries (colours as 0x00BBGGRR, red in the low byte).
class CColorControl {
public:
    virtual ~CColorControl() = default;

    // Text and background colours, normal and while the mouse is over the button. No repaint.
    void SetColors(std::uint32_t text, std::uint32_t background, std::uint32_t hoverText,
                   std::uint32_t hoverBackground);

    std::uint32_t m_textColour = 0x000000;
    std::uint32_t m_backgroundColour = 0xFFFFFF;
    std::uint32_t m_disabledTextColour = 0x808080;        // the system's grey text
    std::uint32_t m_disabledBackgroundColour = 0xF0F0F0;  // the system's button face
    std::uint32_t m_hoverTextColour = 0x000000;
    std::uint32_t m_hoverBackgroundColour = 0xFFFFFF;
    int m_hoverTimerId = 1;
    int m_hoverPeriod = 10;   // milliseconds
    int m_hovering = 0;
};

// A push button painted in its owner's colours: a standard frame, the face filled with the
// background (hover or disabled background when so), the text centred in the text colour.
class CColorButton : public QPushButton, public CColorControl {
    Q_OBJECT
public:
    explicit CColorButton(const QString& text = QString(), QWidget* parent = nullptr);
    // The swatch owners' use: black text on the colour, hovering or not.
    void SetSwatch(std::uint32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
};

#pragma once

#include <cstdint>
#include <string>

// How a movie looks: the settings record the movie writers read (CAviCreator). Owned by the
// application object; every start of the program begins with these defaults (the record is
// not kept in the profile). Colours are 32-bit colour values with red in the low byte.
struct AviSettings {
    std::int32_t m_nCodec = 6;                 // index into CAviCreator::GetCodecName's table
    std::int32_t m_nQuality = 8000;            // 0..10000
    std::int32_t m_nFrameRate = 10;            // frames per second
    std::int32_t m_nBinning = 2;               // image movies: frame = image size / binning
    std::int32_t m_nKeyFrameEvery = 5;
    std::int32_t m_nOutputSize = 640;          // model movies: frame width (or height), pixels
    std::uint8_t m_bOutputIsHeight = 0;
    std::int32_t m_nWarmth = 30;               // blue reduction of the grey palette, 0..255
    std::uint8_t m_bShowTitles = 0;
    std::int32_t m_nFontPointSize = 10;
    std::uint32_t m_crFont = 0xFFFFFF;         // white
    std::int32_t m_nTitleX = 40;               // frame pixels from the left
    std::int32_t m_nTitleY = 5;                // frame pixels from the top, or from the bottom
    std::uint8_t m_bTitleFromTop = 1;          // 0: the title's top is at frame height - m_nTitleY
    std::uint8_t m_bUseTitleText = 0;          // model movies: m_strTitle instead of the model's name
    std::string m_strTitle;
    std::uint8_t m_bPadLeft = 0;               // smaller images padded on the left (else right)
    std::uint8_t m_bPadTop = 0;                // smaller images padded at the top (else bottom)
    std::int32_t m_nPadValue = 0;              // value of the added pixels
    std::uint8_t m_bShowDigitisation = 0;
    std::int32_t m_nLineWidth = 5;             // digitisation pen width, frame pixels
    std::uint32_t m_crLine = 0x000000;         // black, for lines and circles alike
    std::int32_t m_nVertexRadius = 8;          // frame pixels
    std::uint32_t m_crVertex = 0x000000;       // not used by the writers

    // The values of "Typical Settings" of the movie-summary dialog: the fields a summary of a
    // recording usually wants; the others are left as they are.
    void SetTypical() {
        m_nCodec = 2;
        m_nQuality = 8000;
        m_nFrameRate = 5;
        m_nBinning = 2;
        m_nWarmth = 30;
        m_bShowTitles = 1;
        m_nFontPointSize = 10;
        m_crFont = 0xFFFFFF;
        m_nTitleX = 25;
        m_nTitleY = 25;
        m_bTitleFromTop = 0;
        m_bShowDigitisation = 1;
        m_nLineWidth = 4;
        m_crLine = 0x000000;
        m_nVertexRadius = 4;
        m_crVertex = 0x000000;
    }
};

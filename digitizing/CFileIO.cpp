#include "digitizing/CFileIO.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "digitizing/TextFiles.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

int CFileIO::ReadTissueFile(const std::string& path, std::vector<CTissueAVIData>& list) {
    std::ifstream in(path);
    if (!in) return 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "BEGIN_FILE") break;
    }
    // Whitespace-separated records of a name and two integers; reading stops at the first
    // record that does not have that shape.
    CTissueAVIData record;
    while (in >> record.m_strName >> record.m_nFirst >> record.m_nSecond) {
        if (!record.m_strName.empty()) list.push_back(record);
    }
    return 1;
}

std::string CFileIO::LayerFileText(const LayerMap& layers, const std::string& imageName) {
    const auto g = [](double v) { return korvo::Format("%g", v); };
    std::string s = "BEGIN_FILE\t" + imageName + "\r\n";
    for (const auto& [id, layer] : layers) {
        if (!layer) continue;
        const std::uint32_t c = layer->m_colour;
        s += korvo::Format("BEGIN_LAYER\t%u\t(%u,%u,%u)\t%d\t%d\t%d\r\n", static_cast<unsigned>(id), c & 255u,
                           (c >> 8) & 255u, (c >> 16) & 255u, layer->m_lineWidth, layer->m_vertexSize,
                           layer->m_closed ? 1 : 0);
        for (std::size_t i = 0; i < layer->m_points.size(); ++i) {
            const int pointId = i < layer->m_pointIds.size() ? layer->m_pointIds[i] : -1;
            s += korvo::Format("%d\t", pointId) + g(layer->m_points[i].X()) + "\t" + g(layer->m_points[i].Y()) + "\r\n";
        }
        for (std::size_t i = 0; i < layer->m_lines.size(); ++i) {
            const LayerLine& l = layer->m_lines[i];
            s += korvo::Format("\tBEGIN_LINE\t%zu\t", i) + g(l.x) + "\t" + g(l.y) + "\t" + g(l.dx) + "\t" + g(l.dy) + "\r\n";
        }
        for (std::size_t i = 0; i < layer->m_circles.size(); ++i) {
            const LayerCircle& c2 = layer->m_circles[i];
            s += korvo::Format("\tBEGIN_CIRCLE\t%zu\t", i) + g(c2.x) + "\t" + g(c2.y) + "\t" + g(c2.r) + "\r\n";
        }
    }
    return s;
}

int CFileIO::WriteLayerData(const std::string& path, const LayerMap& layers, const std::string& imageName) {
    if (!korvo::WriteFileAtomically(path, LayerFileText(layers, imageName))) {
        m_lastError = korvo::Format("Cannot open output file: %s", path.c_str());
        korvo::AppPrompts().Message(m_lastError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    m_lastError.clear();
    return 1;
}

int CFileIO::ReadLayerData(const std::string& path, LayerMap& layers) {
    m_lastError.clear();
    std::string text;
    if (!korvo::ReadWholeFile(path, text)) return 0;
    korvo::WordReader in(text);
    const auto stop = [&](const std::string& what) {
        m_lastError = korvo::Format("%s, line %d: %s", path.c_str(), in.Line(), what.c_str());
        return 1;
    };
    std::string word;
    while (in.Word(word) && word != "BEGIN_FILE") {
    }
    if (word != "BEGIN_FILE") return 1;
    in.RestOfLine();   // the image's name, blanks and all
    if (!in.Word(word)) return 1;
    while (true) {
        if (word != "BEGIN_LAYER") return stop("expected BEGIN_LAYER, found \"" + word + "\"");
        long long id, r, g, b, width, size, closed;
        char c;
        if (!in.Int(id) || id < 0 || !in.Char(c) || !in.Int(r) || !in.Char(c) || !in.Int(g) || !in.Char(c) ||
            !in.Int(b) || !in.Char(c) || !in.Int(width) || !in.Int(size) || !in.Int(closed))
            return stop("a layer head needs an id, a colour (r,g,b), a line width, a vertex size and 0 or 1");
        auto layer = std::make_unique<CLayerData>();
        layer->m_colour = static_cast<std::uint32_t>(r & 255) | static_cast<std::uint32_t>(g & 255) << 8 |
                          static_cast<std::uint32_t>(b & 255) << 16;
        layer->m_lineWidth = static_cast<int>(width);
        layer->m_vertexSize = static_cast<int>(size);
        layer->m_closed = closed != 0;
        // A damaged record ends reading; the layer read up to it is kept.
        const auto keepAndStop = [&](const std::string& what) {
            layers.emplace(static_cast<int>(static_cast<unsigned>(id)), std::move(layer));
            return stop(what);
        };
        bool more = in.Word(word);
        for (; more && word.rfind("BEGIN", 0) != 0; more = in.Word(word)) {
            const char first = word[0];
            const bool integer = (first >= '0' && first <= '9') ||
                                 ((first == '-' || first == '+') && word.size() > 1 && word[1] >= '0' && word[1] <= '9');
            double x, y;
            if (!integer || !in.Double(x) || !in.Double(y))
                return keepAndStop("a point needs an id, x and y, found \"" + word + "\"");
            layer->m_points.emplace_back(static_cast<float>(x), static_cast<float>(y));
            layer->m_pointIds.push_back(std::atoi(word.c_str()));
        }
        for (; more && word == "BEGIN_LINE"; more = in.Word(word)) {
            std::string index;
            LayerLine l;
            if (!in.Word(index) || !in.Double(l.x) || !in.Double(l.y) || !in.Double(l.dx) || !in.Double(l.dy))
                return keepAndStop("a line entry needs an index, x, y, dx and dy");
            layer->m_lines.push_back(l);
        }
        for (; more && word == "BEGIN_CIRCLE"; more = in.Word(word)) {
            std::string index;
            LayerCircle circle;
            if (!in.Word(index) || !in.Double(circle.x) || !in.Double(circle.y) || !in.Double(circle.r))
                return keepAndStop("a circle entry needs an index, x, y and r");
            layer->m_circles.push_back(circle);
        }
        layers.emplace(static_cast<int>(static_cast<unsigned>(id)), std::move(layer));   // the first of one id stays
        if (!more) return 1;
    }
}

#pragma once

// What a digitised mesh reads of its document's display settings: the point radius that
// sets the pick distance, the zoom that turns view (device) positions into image
// positions, what clicks act on, and what is drawn (for the areas to repaint). The document's settings record provides these; the
// mesh only borrows it.
struct MeshViewSettings {
    virtual ~MeshViewSettings() = default;

    int m_nVertexRadius = 3;      // "VertexRadius", pixels of the image
    double m_dZoomX = 1.0;        // device units per image unit
    double m_dZoomY = 1.0;
    int m_nSelectionKind = 1;     // 1 points, 2 polygons, 4 feature points, 5 edges, 7 triplets
    int m_nEditOperation = 4;     // 2 delete, 3 add, 4 information
    int m_nHighlightRadius = 5;   // device pixels around a highlighted point
    bool m_bShowPoints = true;    // points are drawn
    bool m_bShowLines = true;     // edges and polygons are drawn
};

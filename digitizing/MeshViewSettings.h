#pragma once

// What a digitised mesh reads of its document's display settings: the point radius that
// sets the pick distance, the zoom that turns view (device) positions into image
// positions, and what clicks act on. The document's settings record provides these; the
// mesh only borrows it.
struct MeshViewSettings {
    int m_vertexRadius = 3;      // "VertexRadius", pixels of the image
    double m_zoomX = 1.0;        // device units per image unit
    double m_zoomY = 1.0;
    int m_selectionKind = 1;     // 1 points, 2 polygons, 4 feature points, 5 edges, 7 triplets
    int m_editOperation = 4;     // 2 delete, 3 add, 4 information
};

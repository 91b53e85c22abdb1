#pragma once

class CKorvoDoc;

// Keeps the document's model-to-window transform (its model drawing options) in step with the
// zoom. An image document draws models at the image's zoom; a model document fits the box of
// the current model (with the first, middle and last models of the set) into its drawing
// size with a tenth of the width as margin, y upwards. A model of zero width or height (one
// node, a line of nodes) is scaled by its other extent, or 1 when it has none.
void UpdateModelTransform(CKorvoDoc& doc);

#pragma once

class Image;
class objectdata;

// Joins digitised points along the bright strips of an image: every point gets an edge to the
// neighbour whose connecting strip is brightest.
class CEdgeDetect {
public:
    virtual ~CEdgeDetect() = default;

    // For every point in ascending id, the candidates are the points within `radius` pixels
    // along each axis (the point itself among them); the one whose strip of `width` pixels has
    // the mean of largest absolute value (a mean of -1, the point itself or a strip outside the
    // image, counts as 1; the first of equal ones wins) gets an edge from the point, unless an
    // edge already joins the two. Returns the number of edges added.
    int GenerateEdgesFromPoints(objectdata* data, const Image* image, int width, int radius);
    // The mean image value of the strip of `width` pixels between two points; -1 for the same
    // id, two points at one position, a missing point, or a strip wholly outside the image.
    double EdgeMeanIntensity(int idA, int idB, const objectdata* data, const Image* image, int width);
};

/*
 * Computes a square's area and perimeter, the perimeter through a private helper; the base returns
 * zero.
 */
#include "Shapes.h"

Shape::~Shape() = default;

int Shape::probeUnusedPerimeter() const
{
    return 0;
}

Square::Square(int side) : m_side(side) {}

int Square::area() const
{
    return m_side * m_side;
}

int Square::probeUnusedPerimeter() const
{
    return probeOnlyThePerimeterCalls();
}

int Square::probeOnlyThePerimeterCalls() const
{
    return 4 * m_side;
}

#pragma once

// Virtuals: an interface of our own with one method the program calls and one it never calls.
class Shape {
public:
    virtual ~Shape();
    virtual int area() const = 0;
    virtual int probeUnusedPerimeter() const; // never called: the vtables alone hold it
};

class Square final : public Shape {
public:
    explicit Square(int side);
    int area() const override;
    int probeUnusedPerimeter() const override;

private:
    int probeOnlyThePerimeterCalls() const; // a helper only the unused override calls
    int m_side;
};

// Templates: a function template, and a class template with a member, that nobody instantiates,
// beside ones the program does.
template <class T> T twice(T value)
{
    return value + value;
}

template <class T> T probeUnusedTemplate(T value)
{
    return value * value;
}

template <class T> class Box {
public:
    explicit Box(T value) : m_value(value) {}
    T get() const { return m_value; }
    T probeUnusedMember() const { return m_value + 1; }

private:
    T m_value;
};

#pragma once

#include <QString>

#include <map>

// Reads a tool's parameter text ("key:value" lines, each ended by CR LF) into typed variables,
// or writes the variables back into such a text, with the same calls in both directions: each
// tool writes one exchange routine that serves loading and storing. Only values that differ
// from their defaults are written, so an empty text means "all defaults". A stack object bound
// to one caller-owned text for one direction; any thread, one at a time.
class CParamExchange {
public:
    enum class Direction { Load, Store };

    CParamExchange(QString *text, Direction direction);
    // Finishes with write-back: a storing exchange writes its text as it goes out of scope.
    ~CParamExchange();
    CParamExchange(const CParamExchange &) = delete;
    CParamExchange &operator=(const CParamExchange &) = delete;

    bool IsStoring() const { return m_direction == Direction::Store; }

    // Loading: fills the entries from the bound text. Does nothing when storing.
    void ParseText();
    // Storing: a variable equal to `def` (exactly) is left out and answers false, any other is
    // set and answers true. Loading: a present key gives its value and true, else the variable
    // takes `def` (stays as it is when there is none) and the answer is false.
    bool ExchangeString(const QString &key, QString &variable, const QString *def = nullptr);
    bool ExchangeString(const QString &key, QString &variable, const QString &def)
    {
        return ExchangeString(key, variable, &def);
    }
    // As ExchangeString, written in decimal. A present key loads as the number its text starts
    // with (leading blanks, a sign, digits; 0 without digits; clamped to the int range) and
    // answers true even when it holds no number.
    bool ExchangeInt(const QString &key, int &variable, int def);
    void SetValue(const QString &key, const QString &value);
    // Storing with `writeBack`: rewrites the bound text from the entries. Then unbinds the text
    // and forgets the entries and the defaults-only state; finishing again does nothing.
    void Finish(bool writeBack);

    // Loading: every exchange yields its default whatever the text says. A tool sets it when it
    // finds the text belongs to something it cannot read.
    bool m_defaultsOnly = false;

private:
    void WriteText();

    std::map<QString, QString> m_entries; // sorted, so that a stored text is always the same
    QString *m_text = nullptr;
    Direction m_direction;
};

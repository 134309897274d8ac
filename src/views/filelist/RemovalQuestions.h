#pragma once

#include <QString>

class QWidget;

// The two questions removing files from the list may ask: about files the action queue is still
// working on, and about files modified and not saved. Each is asked at most once per removal; the
// answer holds for every file of its kind in that removal.
class RemovalQuestions {
public:
    enum class Question { Pending, Modified };
    enum class Answer { Yes, No, Cancel };

    virtual ~RemovalQuestions() = default;
    virtual Answer ask(Question question) = 0;

    static QString text(Question question);
};

// Asks with a Yes/No/Cancel message box with the question icon over the parent window.
class MessageBoxQuestions final : public RemovalQuestions {
public:
    explicit MessageBoxQuestions(QWidget *parent)
        : m_parent(parent)
    {}
    Answer ask(Question question) override;

private:
    QWidget *m_parent;
};
